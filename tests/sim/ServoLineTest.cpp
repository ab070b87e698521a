/*
 * Drives the virtual servo line from the host's side of a real terminal device and checks replies,
 * servo state, links and trace. A test starts a ServoLine in its own temporary folder, opens the
 * link with RawHost, sends frames and reads back the echo followed by the answer. The line has to
 * be started before the host opens its link, and a host opened before an unplug cannot be used
 * after it. The line works in the background, so tests wait for bytes or trace entries with a time
 * limit, and kSilence is how long they listen when nothing more should come.
 */
#include "sim/ServoLine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <thread>

#include "RawHost.h"
#include "platform/SerialDevice.h"
#include "TempFolder.h"

namespace torvane::sim {
namespace {

using namespace std::chrono_literals;
using test::RawHost;
using Ms = std::chrono::milliseconds;

constexpr Ms kSilence = 300ms;  // an answer with no wire delay comes within a few ms

// Byte 1 stays zero from the construction, which marks the write as a block write. The 58 block
// bytes then fill the frame exactly.
Bytes BlockFrame(std::uint8_t command, const Block& block)
{
    Bytes frame(60);
    frame[0] = command;
    std::copy(block.begin(), block.end(), frame.begin() + 2);
    return frame;
}

// Clamped to what arrived, so a short reply fails the comparison instead of being read past its
// end.
Bytes Head(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + std::min(count, bytes.size()));
}

class ServoLineTest : public ::testing::Test {
protected:
    // On a repeated call the new line is built before the old one is destroyed. The old one still
    // holds its name then, so the new one gets another, and Link() must be read again after each
    // Start. The reference returned is valid only until line_ is replaced.
    ServoLine& Start(std::vector<ServoConfig> servos = {ServoConfig{}}, bool noWireDelay = true)
    {
        LineOptions options;
        options.portMapDirectory = dir_.Path();
        options.servos = std::move(servos);
        options.noWireDelay = noWireDelay;
        line_ = std::make_unique<ServoLine>(options);
        return *line_;
    }
    std::filesystem::path Link() const { return line_->LinkPath(); }

    ::torvane::test::TempFolder dir_;
    // Declared after dir_ and therefore destroyed first, so the line can remove its link while the
    // folder still exists.
    std::unique_ptr<ServoLine> line_;
};

TEST_F(ServoLineTest, AnswersEveryCommandWithTheExpectedLengthAfterTheEcho)
{
    Start();
    RawHost host(Link());
    // The expected count is echo plus answer: a position frame gives 3 + 3 = 6, a block read 2 +
    // 60 = 62 and a block write 60 + 2 = 62.
    const struct {
        Bytes frame;
        std::size_t expected;
    } cases[] = {
            {{0xE0, 0x00, 0x00, 0x00}, 5},
            {{0x81, 0x3A, 0x4C}, 6},
            {{0x81, 0x00, 0x00}, 6},
            {{0xA1, 0x01}, 5},
            {{0xA1, 0x02}, 5},
            {{0xC1, 0x01, 0x30}, 5},
            {{0xC1, 0x02, 0x40}, 5},
            {{0xA1, 0x00}, 62},
            {BlockFrame(0xC1, DefaultBlock()), 62},
            {{0xE1, 0x01, 0x01, 0x01}, 5},
    };
    for (const auto& c : cases) {
        // Asks for one byte more than is due, so that a surplus byte would be seen. The price is
        // that each case waits out kSilence.
        const Bytes reply = host.Transact(c.frame, c.expected + 1, kSilence);
        ASSERT_EQ(reply.size(), c.expected) << DescribeFrame(c.frame);
        EXPECT_EQ(Head(reply, c.frame.size()), c.frame) << DescribeFrame(c.frame);
    }
}

TEST_F(ServoLineTest, AnAdapterLatencyHoldsWhatTheHostReceivesAndAnAdapterWithoutEchoKeepsTheEchoOrAll)
{
    const Bytes echo{0xA1, 0x01};
    const Bytes answer{0xA1, 0x01, 60};
    const Bytes both{0xA1, 0x01, 0xA1, 0x01, 60};
    // noEcho leaves the host with nothing at all, while answersOnly takes away just the two echo
    // bytes and lets the three answer bytes through.
    const struct {
        Ms latency;
        bool noEcho;
        bool answersOnly;
        Bytes received;
    } cases[] = {{0ms, false, false, both},
                 {40ms, false, false, both},
                 {40ms, true, false, {}},
                 {0ms, false, true, answer},
                 {40ms, false, true, answer}};
    for (const auto& c : cases) {
        LineOptions options;
        options.portMapDirectory = dir_.Path();
        options.noWireDelay = true;
        options.adapterLatency = c.latency;
        options.noEcho = c.noEcho;
        options.answersOnly = c.answersOnly;
        // Destroys the old line first, which frees its name and link before the next one starts in
        // the same folder.
        line_.reset();
        line_ = std::make_unique<ServoLine>(options);
        RawHost host(Link());
        const auto sent = std::chrono::steady_clock::now();
        const Bytes reply = host.Transact(echo, 5, kSilence);
        EXPECT_EQ(reply, c.received) << c.latency.count() << " " << c.answersOnly;
        if (!reply.empty()) {
            EXPECT_GE(std::chrono::steady_clock::now() - sent, c.latency);  // never sooner
        }
        EXPECT_TRUE(line_->WaitForTrace(TraceKind::AnswerOut, 1, kSilence));  // the servo answered all the same
    }
}

TEST_F(ServoLineTest, AFullPacketLeavesTheAdapterAtOnceTheRestAfterItsLatency)
{
    LineOptions options;
    options.portMapDirectory = dir_.Path();
    options.noWireDelay = true;
    options.adapterLatency = 1000ms;
    line_ = std::make_unique<ServoLine>(options);
    line_->SetFault(Fault::LongAnswer);  // 68 bytes back to a block read
    RawHost host(Link());
    // The first read ends after 500 ms, half the latency, so a full packet can arrive in time only
    // if it does not wait for the latency. Collect then takes the rest without a purge; another
    // Transact would discard it.
    EXPECT_EQ(host.Transact({0xA1, 0x00}, kAdapterPacket, 500ms).size(), kAdapterPacket);
    EXPECT_EQ(host.Collect(6, 2000ms).size(), 6u);
}

TEST_F(ServoLineTest, AnswersOnlyAtItsOwnRate)
{
    // Five bytes are the 4-byte echo and the answer, four the echo alone. The rows pair code 10
    // with 115200, 1 with 625000 and 0 with 1250000.
    const struct {
        int rateCode;
        std::uint32_t hostRate;
        std::size_t expected;
    } cases[] = {
            {10, 625000, 4}, {10, 1250000, 4}, {1, 115200, 4},    {0, 625000, 4}, {1, 625000, 5},
            {0, 1250000, 5}, {10, 115200, 5},  {10, 43064488, 4},  // 100 times it wraps to about 115200 in 32 bits
    };
    // For the last row, 43064488 * 100 = 4306448800, which less 2^32 is 11481504, or about 114815
    // * 100. That is within half a percent of 115200, so a rate comparison done in 32 bits would
    // wrongly accept it.
    for (const auto& c : cases) {
        ServoConfig servo;
        servo.rateCode = c.rateCode;
        Start({servo});
        RawHost host(Link(), c.hostRate);
        // The long time-out costs nothing when an answer is due, as the read ends with the fifth
        // byte.
        const Bytes reply = host.Transact({0xE0, 0x00, 0x00, 0x00}, 5, c.expected == 5 ? 1000ms : kSilence);
        EXPECT_EQ(reply.size(), c.expected) << "servo code " << c.rateCode << ", host " << c.hostRate;
        EXPECT_EQ(Head(reply, 4), (Bytes{0xE0, 0x00, 0x00, 0x00}));
    }
}

TEST_F(ServoLineTest, IdWriteBlockWriteAndRateChangeTakeEffect)
{
    ServoLine& line = Start();
    RawHost host(Link());
    // An ID write carries the new ID in the command byte, 0xE0 + 5, and the servo answers with
    // that byte after the echo.
    EXPECT_EQ(host.Transact({0xE5, 0x01, 0x01, 0x01}, 5), (Bytes{0xE5, 0x01, 0x01, 0x01, 0xE5}));
    EXPECT_EQ(line.Servo(0).id, 5);
    EXPECT_EQ(host.Transact({0xA1, 0x01}, 5, kSilence).size(), 2u) << "the old ID is gone";

    // Starts from the servo's present block so that only the rate and the offset differ from what
    // it holds.
    Block block = line.Servo(0).block;
    WriteDigits(block, kRateCodeAt, 2, 1);  // move to 625000
    WriteDigits(block, kOffsetAt, 2, 240);
    // The new rate applies only after the answer, so a host must read the reply before it changes
    // its own rate.
    EXPECT_EQ(host.Transact(BlockFrame(0xC5, block), 62).size(), 62u) << "answered at the old rate";
    EXPECT_EQ(line.Servo(0).block, block);
    EXPECT_EQ(line.Servo(0).rateCode, 1);

    // The two bytes are the echo, which comes back whatever the servo's rate is.
    EXPECT_EQ(host.Transact({0xA5, 0x00}, 62, kSilence).size(), 2u) << "silent at the old rate";
    host.SetRate(625000);
    const Bytes reply = host.Transact({0xA5, 0x00}, 62);
    ASSERT_EQ(reply.size(), 62u);
    // Skips the 2 echo bytes and the 2 header bytes of the answer, which leaves the 58 bytes of
    // the block.
    EXPECT_EQ(Bytes(reply.begin() + 4, reply.end()), Bytes(block.begin(), block.end()));
}

TEST_F(ServoLineTest, EachFaultGivesTheReplyTheHostMustCopeWith)
{
    ServoLine& line = Start();
    RawHost host(Link());
    const Bytes idRead{0xE0, 0x00, 0x00, 0x00};
    const Bytes blockRead{0xA1, 0x00};

    line.SetFault(Fault::NoAnswer);
    EXPECT_EQ(host.Transact(idRead, 5, kSilence), idRead);

    line.SetFault(Fault::ShortAnswer);
    // One byte short of the full 62.
    EXPECT_EQ(host.Transact(blockRead, 62, kSilence).size(), 61u);

    line.SetFault(Fault::LongAnswer);
    // Asks for 100 so that the six bytes beyond the regular 62 are read too.
    EXPECT_EQ(host.Transact(blockRead, 100, kSilence).size(), 68u);

    line.SetFault(Fault::WrongEcho);
    // Only the echo is spoiled; the ID write itself takes effect. The servo has ID 3 from here on,
    // which is why the next block read uses 0xA3.
    const Bytes badEcho = host.Transact({0xE3, 0x01, 0x01, 0x01}, 5);
    ASSERT_EQ(badEcho.size(), 5u);
    EXPECT_NE(badEcho[0], 0xE3);
    EXPECT_EQ(badEcho[4], 0xE3) << "the servo still takes the new ID";

    line.SetFault(Fault::BadCheckWords);
    const Bytes checked = host.Transact({0xA3, 0x00}, 62);
    ASSERT_EQ(checked.size(), 62u);
    Block answered;
    std::copy(checked.begin() + 4, checked.end(), answered.begin());
    // The wrong check word is in the answer only. The next check finds the servo's own block still
    // at its default, so the fault leaves no lasting damage.
    EXPECT_EQ(ReadDigits(answered, kCheckWordAt[0], 4), 29999);
    EXPECT_EQ(ReadDigits(line.Servo(0).block, kCheckWordAt[0], 4), ReadDigits(DefaultBlock(), kCheckWordAt[0], 4));

    line.SetFault(Fault::LateAnswer);
    EXPECT_EQ(host.Transact(idRead, 5, 1000ms).size(), 4u) << "nothing within the host's time-out";
    // Collect reads on without a purge. A second Transact would flush its input first and could
    // throw away the late byte.
    EXPECT_EQ(host.Collect(1, 2000ms), (Bytes{0xE3})) << "but the answer comes after it";
}

TEST_F(ServoLineTest, UnplugMakesTheHostsReadFailWithoutHangingAndReplugComesBack)
{
    ServoLine& line = Start();
    const std::string firstDevice = line.DevicePath();
    {
        // The inner scope closes this host before the line is plugged in again; its descriptor
        // belongs to the device that went away.
        RawHost host(Link());
        line.SetFault(Fault::Unplug);
        const auto before = std::chrono::steady_clock::now();
        const Bytes reply = host.Transact({0xE0, 0x00, 0x00, 0x00}, 5, 5000ms);
        // The limit lies below the 5 s time-out, so a read that merely waited its time out would
        // fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 4s) << "the read must end when the line goes";
        EXPECT_TRUE(host.readFailed);
        // Part or all of the echo may have come through before the line went, but never the
        // answer.
        EXPECT_LE(reply.size(), 4u);
    }
    EXPECT_FALSE(line.IsPlugged());
    // symlink_status looks at the link itself. A plain exists() would follow it and also say false
    // for a link left dangling.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Link())));

    line.Replug();
    ASSERT_TRUE(line.IsPlugged());
    RawHost again(Link());
    EXPECT_EQ(again.Transact({0xE0, 0x00, 0x00, 0x00}, 5).size(), 5u);

    line.Unplug();  // from the API, with a host holding the port
    EXPECT_EQ(again.Transact({0xE0, 0x00, 0x00, 0x00}, 5, 5000ms).size(), 0u);
    EXPECT_TRUE(again.readFailed);
    EXPECT_NE(firstDevice, "");

    // Unplugged, the line keeps its name: no other servo takes it meanwhile.
    LineOptions sameName;
    sameName.portMapDirectory = dir_.Path();
    sameName.portName = line.PortName();
    // The name is asked for explicitly, so the line cannot fall back to the next free number and
    // has to throw.
    EXPECT_THROW(ServoLine other(sameName), LineError);
    line.Replug();
    EXPECT_TRUE(line.IsPlugged());
}

TEST_F(ServoLineTest, NamesLinksAndReportsWhyItCannotStart)
{
    ServoLine& first = Start();
    EXPECT_EQ(first.PortName(), "COM" + std::to_string(kFirstAutoPortNumber));
    EXPECT_EQ(std::filesystem::read_symlink(first.LinkPath()), first.DevicePath());

    LineOptions options;
    options.portMapDirectory = dir_.Path();
    {
        // Lives only in this block, so that the check after it can see its link removed.
        ServoLine second(options);
        EXPECT_EQ(second.PortName(), "COM" + std::to_string(kFirstAutoPortNumber + 1));
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_.Path() / "COM10")))
            << "the link goes with the line";

    options.portName = first.PortName();
    try {
        ServoLine taken(options);
        ADD_FAILURE() << "a taken name must be refused";
    } catch (const LineError& error) {
        EXPECT_NE(std::string(error.what()).find("is taken"), std::string::npos) << error.what();
    }

    std::ofstream(dir_.Path() / "plain-file") << "x";
    // A directory below a plain file cannot be created, whatever rights the test runs with. The
    // port name is cleared as well, so that the failure does not come from the taken name.
    options.portMapDirectory = dir_.Path() / "plain-file" / "ports";
    options.portName.clear();
    EXPECT_THROW(ServoLine unwritable(options), LineError);

    // Back to a usable folder, so that only the malformed name is left to refuse.
    options.portMapDirectory = dir_.Path();
    options.portName = "COMX";
    EXPECT_THROW(ServoLine badName(options), LineError);
}

TEST_F(ServoLineTest, StaleLinkOfALineThatDidNotEndCleanlyIsReplaced)
{
    // The target does not exist and there is no lock file beside the link. A link that leads
    // nowhere does not block a name asked for explicitly.
    std::filesystem::create_symlink("/dev/pts/does-not-exist", dir_.Path() / "COM12");
    LineOptions options;
    options.portMapDirectory = dir_.Path();
    options.portName = "COM12";
    ServoLine line(options);
    EXPECT_EQ(std::filesystem::read_symlink(line.LinkPath()), line.DevicePath());
}

TEST_F(ServoLineTest, SeveralServosShareTheLine)
{
    ServoConfig a, b, c;
    a.id = 1;
    b.id = 2;
    c.id = 3;
    c.rateCode = 0;  // not at the host's rate
    ServoLine& line = Start({a, b, c});
    RawHost host(Link());
    // Both other servos are on the line, yet only the one whose ID is in the command byte answers.
    EXPECT_EQ(host.Transact({0xA2, 0x02}, 5), (Bytes{0xA2, 0x02, 0xA2, 0x02, 127}));
    EXPECT_EQ(host.Transact({0xA3, 0x02}, 5, kSilence).size(), 2u);
    // Both answer the ID read at once: their bytes collide on the wire.
    EXPECT_EQ(host.Transact({0xE0, 0x00, 0x00, 0x00}, 5).back(), 0xE1 & 0xE2);
    // An ID write addresses nobody: each servo that hears it at its own rate takes the new ID. The
    // first two therefore end up sharing ID 7, while the third, at another rate, keeps 3.
    host.Transact({0xE7, 0x01, 0x01, 0x01}, 5);
    EXPECT_EQ(line.Servo(0).id, 7);
    EXPECT_EQ(line.Servo(1).id, 7);
    EXPECT_EQ(line.Servo(2).id, 3);
}

// Starts off the line, otherwise with the defaults: ID 1 at 115200 bit/s.
ServoConfig Factory()
{
    ServoConfig servo;
    servo.plugged = false;
    return servo;
}

TEST_F(ServoLineTest, FactoryServosPluggedInOneAtATimeTakeAnIdWriteOnlyWhilePluggedAndAtItsRate)
{
    ServoConfig placed;
    placed.id = 1;
    placed.rateCode = 1;  // a placed joint at 625000, sharing the factory ID
    ServoLine& line = Start({placed, Factory(), Factory()});
    RawHost host(Link());
    const Bytes idRead{0xE0, 0x00, 0x00, 0x00};
    // The placed servo has the same ID but listens at 625000, so only the echo returns.
    EXPECT_EQ(host.Transact(idRead, 5, kSilence), idRead) << "nothing at the factory rate is plugged in";

    // The return value tells whether the call changed anything, so a second call for the same
    // servo gives false.
    EXPECT_TRUE(line.PlugServoIn(1));
    EXPECT_FALSE(line.PlugServoIn(1)) << "it was plugged in already";
    EXPECT_EQ(host.Transact(idRead, 5), (Bytes{0xE0, 0x00, 0x00, 0x00, 0xE1}));
    EXPECT_EQ(host.Transact({0xE5, 0x01, 0x01, 0x01}, 5).back(), 0xE5);
    EXPECT_EQ(line.Servo(1).id, 5);
    EXPECT_EQ(line.Servo(2).id, 1) << "an unplugged servo hears no ID write";
    EXPECT_EQ(line.Servo(0).id, 1) << "nor does one at another rate";

    // Plugged in beside the first at one rate, both take the next ID write,
    // and their answers to an ID read collide.
    EXPECT_TRUE(line.PlugServoIn(2));
    // Colliding bytes combine as a bitwise AND: 0xE5 & 0xE1 = 0xE1.
    EXPECT_EQ(host.Transact(idRead, 5).back(), 0xE5 & 0xE1);
    host.Transact({0xE7, 0x01, 0x01, 0x01}, 5);
    EXPECT_EQ(line.Servo(1).id, 7);
    EXPECT_EQ(line.Servo(2).id, 7);

    EXPECT_TRUE(line.UnplugServo(1));
    EXPECT_FALSE(line.UnplugServo(1));
    // Only the last servo is still plugged in at this rate, so it alone moves to ID 2 and the
    // unplugged one stays at 7.
    host.Transact({0xE2, 0x01, 0x01, 0x01}, 5);
    EXPECT_EQ(line.Servo(1).id, 7);
    EXPECT_EQ(line.Servo(2).id, 2);
    const auto trace = line.Trace();
    // The entry keeps the ID from the moment of plugging in, although both servos have had other
    // IDs since.
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const TraceEntry& entry) {
        return entry.kind == TraceKind::Event && entry.meaning == "servo 2 plugged in: ID 1 at 115200 bit/s";
    }));
}

TEST_F(ServoLineTest, AServoPluggedInAgainKeepsItsIdRateAndBlockAndComesUpFree)
{
    ServoLine& line = Start({Factory()});
    line.PlugServoIn(0);
    RawHost host(Link());
    host.Transact({0xE4, 0x01, 0x01, 0x01}, 5);
    Block block = line.Servo(0).block;
    WriteDigits(block, kOffsetAt, 2, 230);
    WriteDigits(block, kRateCodeAt, 2, 0);  // to 1250000
    // An ASSERT, because the rest runs at the new rate and means nothing if the write was not
    // answered.
    ASSERT_EQ(host.Transact(BlockFrame(0xC4, block), 62).size(), 62u);
    host.SetRate(1250000);
    // The target is 0x3A * 128 + 0x4C = 58 * 128 + 76 = 7500. It differs from the 8000 set by hand
    // below, so the two cannot be mistaken for each other.
    host.Transact({0x84, 0x3A, 0x4C}, 6);  // holds its shaft

    ASSERT_TRUE(line.UnplugServo(0));
    EXPECT_EQ(host.Transact({0xA4, 0x00}, 62, kSilence).size(), 2u) << "gone from the line";
    EXPECT_EQ(host.Transact({0xE0, 0x00, 0x00, 0x00}, 5, kSilence).size(), 4u);
    ASSERT_TRUE(line.PlugServoIn(0));
    // Sent with the same ID and host rate as before the unplugging, so an answer at all shows that
    // both were kept.
    const Bytes reply = host.Transact({0xA4, 0x00}, 62);
    ASSERT_EQ(reply.size(), 62u);
    EXPECT_EQ(Bytes(reply.begin() + 4, reply.end()), Bytes(block.begin(), block.end()));
    EXPECT_TRUE(line.Servo(0).freeMode);
    EXPECT_TRUE(line.SetShaftPath(0, ShaftPath({{0ms, 8000}})));
    const Bytes position = host.Transact({0x84, 0x00, 0x00}, 6);
    ASSERT_EQ(position.size(), 6u);
    // Positions travel as two 7-bit halves: 62 * 128 + 64 = 8000.
    EXPECT_EQ(position[4] * 128 + position[5], 8000) << "its position answer reports the hand's";
}

TEST_F(ServoLineTest, TraceShowsFramesAndAnswersInOrderWithWireTime)
{
    ServoLine& line = Start({ServoConfig{}}, false);
    std::vector<TraceEntry> heard;
    std::mutex heardLock;
    // The listener may run on a thread of the line, hence the lock around each use of heard while
    // it is installed.
    line.SetTraceListener([&](const TraceEntry& entry) {
        std::lock_guard lock(heardLock);
        heard.push_back(entry);
    });
    RawHost host(Link());
    ASSERT_EQ(host.Transact({0xA1, 0x00}, 62).size(), 62u);
    ASSERT_EQ(host.Transact({0x81, 0x00, 0x00}, 6).size(), 6u);
    // Waits for the second answer's entry itself, since having its bytes at the host does not
    // prove that it has been recorded.
    ASSERT_TRUE(line.WaitForTrace(TraceKind::AnswerOut, 2, 5000ms));

    const auto trace = line.Trace();
    // Must be an ASSERT: the loop indexes order, which has four elements, by the length of the
    // trace.
    ASSERT_EQ(trace.size(), 4u);
    const TraceKind order[] = {TraceKind::FrameIn, TraceKind::AnswerOut, TraceKind::FrameIn, TraceKind::AnswerOut};
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].kind, order[i]) << i;
        EXPECT_EQ(trace[i].bitRate, 115200u);
        if (i > 0) {
            EXPECT_LE(trace[i - 1].time, trace[i].time);
        }
    }
    EXPECT_EQ(trace[0].meaning, "read block ID 1");
    // The answer alone. The two echo bytes are not part of the entry, though they count in the
    // wire time checked next: 62 * 12 bits at 115200 bit/s is 6458 microseconds.
    EXPECT_EQ(trace[1].bytes.size(), 60u);
    // 2 echo and 60 answer characters of 12 bits at 115200 bit/s cannot pass quicker.
    EXPECT_GE(trace[1].time - trace[0].time, std::chrono::microseconds(62 * 12 * 1000000 / 115200));
    EXPECT_NE(Format(trace[2], trace[0].time).find("[0x81 0x00 0x00]  free request ID 1"), std::string::npos);
    // Polls for at most 500 * 10 ms = 5 s, taking the lock only for the count so that the listener
    // can get in between.
    for (int wait = 0; wait < 500 &&
                       [&] {
                           std::lock_guard lock(heardLock);
                           return heard.size() < 4;
                       }();
         ++wait)
        std::this_thread::sleep_for(10ms);
    // The listener holds references to heard and heardLock, locals that die before the fixture's
    // line does, so it must be removed before the test returns.
    line.SetTraceListener({});
    EXPECT_EQ(heard.size(), 4u);
}

// Waits until the line has given up `count` stray bytes; how many it has.
std::size_t WaitForDroppedBytes(const ServoLine& line, std::size_t count)
{
    std::size_t dropped = 0;
    // Gives up after about 5 s and returns what it has, so callers must compare the result with
    // the count they wanted.
    for (int wait = 0; wait < 500 && dropped < count; ++wait) {
        std::this_thread::sleep_for(10ms);
        // Trace() returns the kept entries from the start, so each round counts afresh; adding to
        // the last sum would count entries twice.
        dropped = 0;
        for (const TraceEntry& entry : line.Trace())
            dropped += entry.droppedCount;
    }
    return dropped;
}

TEST_F(ServoLineTest, StrayBytesMakeOneTraceEntryPerRunNotPerByte)
{
    ServoLine& line = Start();
    RawHost host(Link());
    const std::size_t stray = 64 * 1024;  // fewer than kTraceCapacity entries at a few bytes a read
    // 0x00 has its top bit clear and cannot begin a frame, so the parser has to give up each byte.
    host.Flood(Bytes(stray, 0x00));
    EXPECT_EQ(WaitForDroppedBytes(line, stray), stray);
    const auto trace = line.Trace();
    const auto entries = std::count_if(trace.begin(), trace.end(),
                                       [](const TraceEntry& entry) { return entry.kind == TraceKind::Dropped; });
    // The bound is 65536 / 4 = 16384 entries, far below one per byte.
    EXPECT_LT(entries, static_cast<long>(stray / 4)) << "the line reads up to 512 bytes at a time";
    // An entry stores at most 32 of its bytes; droppedCount carries the full number, which is what
    // the sum above relies on.
    for (const TraceEntry& entry : trace)
        EXPECT_LE(entry.bytes.size(), 32u);
}

TEST_F(ServoLineTest, AFloodedWireCarriesWhatFitsAndSaysHowMuchItLost)
{
    ServoLine& line = Start({ServoConfig{}}, false);
    RawHost host(Link());
    // At 115200 bit/s the echo of this alone would take 6.8 s of wire time.
    const std::size_t flood = 64 * 1024;
    host.Flood(Bytes(flood, 0x00));
    // What is lost is echo on the way back. The line still takes in each byte sent, so the dropped
    // count has to match the flood exactly.
    ASSERT_EQ(WaitForDroppedBytes(line, flood), flood);
    const auto trace = line.Trace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const TraceEntry& entry) {
        return entry.kind == TraceKind::Event && entry.meaning.find("the wire is flooded") != std::string::npos;
    }));
    // Three seconds is less than half the wire time of the full echo, so this passes only if the
    // excess was discarded and not queued.
    EXPECT_EQ(host.Transact({0xE0, 0x00, 0x00, 0x00}, 5, 3000ms).size(), 5u)
            << "the servo answers once the little that was queued has left";
}

TEST_F(ServoLineTest, TheTraceKeepsItsLatestEntriesAndCountsAll)
{
    ServoLine& line = Start();
    RawHost host(Link());
    // Each ID read leaves a frame entry and an answer entry, so this many frames make about twice
    // as many entries as the trace can keep.
    const std::size_t frames = kTraceCapacity;
    Bytes idReads;
    for (std::size_t i = 0; i < frames; ++i)
        idReads.insert(idReads.end(), {0xE0, 0x00, 0x00, 0x00});
    host.Flood(idReads);
    // WaitForTrace also counts entries that have since been pushed out. Otherwise this number of
    // frames could not be reached with answers taking up room between them.
    ASSERT_TRUE(line.WaitForTrace(TraceKind::FrameIn, frames, 10000ms));
    EXPECT_EQ(line.Trace().size(), kTraceCapacity);
    line.ClearTrace();
    // Clearing resets that count too. The zero time-out makes this an immediate look.
    EXPECT_FALSE(line.WaitForTrace(TraceKind::FrameIn, 1, 0ms));
}

TEST_F(ServoLineTest, MissingLevelsOfThePortMapDirectoryAreMadePrivate)
{
    // With nothing masked, the permissions seen are exactly those the line asked for. The mask
    // belongs to the whole process, so it is put back at the end.
    const mode_t saved = ::umask(0);
    LineOptions options;
    options.portMapDirectory = dir_.Path() / "a" / "b" / "ports";
    {
        ServoLine line(options);
        for (const auto& level : {dir_.Path() / "a", dir_.Path() / "a" / "b", options.portMapDirectory})
            EXPECT_EQ(std::filesystem::status(level).permissions(), std::filesystem::perms::owner_all) << level;
    }
    ::umask(saved);
}

TEST_F(ServoLineTest, ALinkOfAKilledServoIsRemovedAtStartAndItsNameIsFreeAgain)
{
    // What a servo killed on COM9 leaves behind: its link, and a lock file nobody holds.
    const auto stale = dir_.Path() / "COM9";
    std::filesystem::create_symlink("/dev/null", stale);
    // The temporary stream creates an empty file and closes it at once, so nothing holds a lock on
    // it.
    std::ofstream(dir_.Path() / "COM9.lock");
    ServoLine& line = Start();
    EXPECT_EQ(line.PortName(), "COM9");
    EXPECT_EQ(std::filesystem::read_symlink(stale), line.DevicePath());
}

TEST_F(ServoLineTest, ALiveLinkAndOneMadeByHandAreLeftAlone)
{
    ServoLine& first = Start();
    // The same target as the stale link of the previous test, but without a lock file. That file
    // is the difference between a link a servo left behind, which goes, and one made by hand,
    // which stays.
    std::filesystem::create_symlink("/dev/null", dir_.Path() / "COM10");
    LineOptions options;
    options.portMapDirectory = dir_.Path();
    ServoLine second(options);
    // COM9 is in use and COM10 is occupied by the foreign link, so the next free number is taken.
    EXPECT_EQ(second.PortName(), "COM11");
    EXPECT_EQ(std::filesystem::read_symlink(first.LinkPath()), first.DevicePath());
    EXPECT_EQ(std::filesystem::read_symlink(dir_.Path() / "COM10"), "/dev/null");
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / (first.PortName() + ".lock")));
    // Passing over a name must not leave a lock file, or the foreign link would look like a dead
    // servo's at the next start.
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "COM10.lock"));
}

// A host in a process of its own that claims the port as Torvane does (the
// exclusive flag, then its lock) and holds it until it is killed.
class ClaimingHost {
public:
    // Returns only after the child has reported through the pipe, so Claimed() is settled once the
    // object exists.
    explicit ClaimingHost(const std::filesystem::path& link)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {  // only async-signal-safe calls: the parent has threads
            const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            // The steps stop at the first failure, so 'y' means opened, exclusive and locked.
            const char done = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &done, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        // Stays 'n' if the child dies without writing: the read then finds the end of the pipe, as
        // the parent has closed its own write end.
        char done = 'n';
        (void)!::read(ready[0], &done, 1);
        ::close(ready[0]);
        claimed_ = done == 'y';
    }
    // The child pauses without end, so it has to be killed here or it would outlive the test.
    ~ClaimingHost() { Kill(); }
    bool Claimed() const { return claimed_; }
    void Kill()
    {
        // The guard matters: kill() with -1 would signal every process the user may signal. It
        // covers a failed fork as well as a second call after the reset below. SIGKILL gives the
        // child no chance to clear the exclusive flag, and waitpid makes sure it is gone before
        // Kill returns.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool claimed_ = false;
};

// Gives 0 on success, otherwise an errno value such as EBUSY.
int OpenAsTorvaneDoes(const std::filesystem::path& link)
{
    platform::SerialDevice device;
    return device.Open(link.string());
}

TEST_F(ServoLineTest, APortAKilledHostLeftExclusiveIsFreeAgainWithinASecondAndALiveClaimIsKept)
{
    Start();
    ClaimingHost host(Link());
    ASSERT_TRUE(host.Claimed());
    // Long enough for about three looks, so a line that cleared flags without regard to a live
    // holder would have done so by now.
    std::this_thread::sleep_for(800ms);  // the line looks every quarter of a second
    EXPECT_EQ(OpenAsTorvaneDoes(Link()), EBUSY) << "the live claim was taken away";

    host.Kill();
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    int error = OpenAsTorvaneDoes(Link());
    // Until the line has noticed the dead host, EBUSY is the one error allowed; another would mean
    // that the port itself had suffered.
    while (error != 0 && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(error, EBUSY);
        std::this_thread::sleep_for(20ms);
        error = OpenAsTorvaneDoes(Link());
    }
    EXPECT_EQ(error, 0) << "the port stays exclusive after its host was killed";
    const std::vector<TraceEntry> trace = line_->Trace();
    // Exactly one clearing: a second entry would mean that the flag was also cleared at some other
    // time, such as while the claim was live.
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const TraceEntry& entry) {
                                return entry.meaning.find("cleared the exclusive flag") != std::string::npos;
                            }),
              1);
}

}  // namespace
}  // namespace torvane::sim
