// The protocol over the real serial component on a pseudo-terminal, with the
// virtual servo on the other end.
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "ScriptedPort.h"
#include "comm/CommX.h"
#include "comm/EventLoopWaitHook.h"
#include "comm/platform/PortDirectory.h"
#include "protocol/CommXPort.h"
#include "protocol/ParameterBlock.h"
#include "protocol/RateTable.h"
#include "protocol/ServoProtocol.h"
#include "sim/ServoLine.h"

namespace torvane::protocol {
namespace {

using Clock = std::chrono::steady_clock;
using testing::Bytes;
using testing::RecordingHost;

// The ID box index is one higher than the ID, so this servo is selected with index 6.
constexpr int kServoId = 5;

// mkdtemp replaces the X's in place, hence the writable string, and creates a new directory under
// that name. Each fixture object thus has a port map of its own.
std::filesystem::path MakeTempDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "torvane-protocol-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    return pattern;
}

std::size_t CountTrace(const sim::ServoLine& line, sim::TraceKind kind)
{
    std::size_t count = 0;
    for (const auto& entry : line.Trace()) {
        count += entry.kind == kind ? 1 : 0;
    }
    return count;
}

std::size_t CountFrames(const sim::ServoLine& line) { return CountTrace(line, sim::TraceKind::FrameIn); }

// One servo with ID 5 at the given rate code, the window's port set up as the
// program sets it up, and the protocol over both.
class EndToEnd : public ::testing::Test {
protected:
    // The rate index sets the servo's rate and the rate box, but the port always opens at 115200,
    // the rate of index 0. A test that starts at another index must call ApplyBitRate or probe
    // before the servo can answer.
    void Start(int rateIndex, bool noWireDelay = true)
    {
        sim::LineOptions options;
        options.portMapDirectory = directory_;
        options.noWireDelay = noWireDelay;
        options.servos = {sim::ServoConfig{}};
        options.servos[0].id = kServoId;
        options.servos[0].rateCode = kRateTable[static_cast<std::size_t>(rateIndex)].rateCode;
        line_ = std::make_unique<sim::ServoLine>(options);

        // The line has to exist by now, since the port number is derived from its port name, and
        // the map directory must be the one the line was given.
        comm_.SetPortMapDirectory(directory_);
        comm_.SetPortNo(*comm::platform::PortNumberOfName(line_->PortName()));
        comm_.SetBitRate(115200);
        comm_.SetCharSize(8);
        comm_.SetParityBit(comm::cpbEven);
        comm_.SetStopBit(comm::csb2);
        comm_.SetFlowCtrl(comm::cfcNone);
        comm_.SetTimeOutReceive(1000);
        // Waits run the event loop, as in the window, so timers can act during them.
        comm_.SetWaitHook(std::make_shared<comm::EventLoopWaitHook>());
        comm_.OpenPort();
        host.idBoxIndex = kServoId + 1;
        host.rateBoxIndex = rateIndex;
    }

    // The port is closed while the other end still exists, and the directory goes last because the
    // line was using it for its port map.
    void TearDown() override
    {
        comm_.ClosePort();
        line_.reset();
        std::filesystem::remove_all(directory_);
    }

    sim::ServoLine& Line() { return *line_; }

    // Members are built in this order: port takes comm_, and protocol takes port and host, so
    // protocol must stay last. Its pause function only counts, which spares the tests the real
    // delays.
    std::filesystem::path directory_ = MakeTempDirectory();
    std::unique_ptr<sim::ServoLine> line_;
    comm::TCommX comm_;
    CommXPort port{comm_};
    RecordingHost host;
    int pauses = 0;
    ServoProtocol protocol{port, host, [this](std::chrono::milliseconds) { ++pauses; }};
};

class EveryRate : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EveryRate, EveryOperationWorks)
{
    const int rateIndex = GetParam();
    Start(rateIndex);
    // Start left the port at 115200, so without this call indexes 1 and 2 would talk past the
    // servo.
    protocol.ApplyBitRate(rateIndex);

    std::string reply;
    ASSERT_TRUE(protocol.ReadServoId(reply));
    // Bytes 0 to 3 are the echo of the frame; byte 4 is the answer, with the ID in its low five
    // bits.
    EXPECT_EQ(static_cast<unsigned char>(reply[4]) & 0x1F, kServoId);

    int position = 7500;
    ASSERT_TRUE(protocol.SendPosition(position));
    EXPECT_EQ(position, 7500);

    // No servo byte decodes to -1, so a read that stored nothing would show.
    int value = -1;
    ASSERT_TRUE(protocol.WriteStretch(40));
    ASSERT_TRUE(protocol.ReadStretch(value));
    EXPECT_EQ(value, 40);
    ASSERT_TRUE(protocol.WriteSpeed(90));
    ASSERT_TRUE(protocol.ReadSpeed(value));
    EXPECT_EQ(value, 90);

    std::string bytes;
    ASSERT_TRUE(protocol.ReadParameterBlock(bytes));
    // Starting from the block just read keeps the check words and the other positions that
    // EncodeBlock does not write.
    auto block = *ParameterBlock::FromBytes(bytes);
    EXPECT_TRUE(IsBlockWritable(block));
    BlockValues values = ClampToControls(DecodeBlock(block));
    values.punch = 7;
    EncodeBlock(block, values);
    bytes = block.ToBytes();
    ASSERT_TRUE(protocol.WriteParameterBlock(bytes));
    // The call replaced the block in bytes with the whole reply: 60 echoed bytes (2 of command, 58
    // of block) plus 2 of answer. That is why the comparison below uses block.
    EXPECT_EQ(bytes.size(), 62u);
    const sim::ServoState servo = Line().Servo(0);
    EXPECT_EQ(std::string(servo.block.begin(), servo.block.end()), block.ToBytes());

    // WriteServoId takes the new ID from the box, and its frame does not name the old one.
    host.idBoxIndex = 12 + 1;
    ASSERT_TRUE(protocol.WriteServoId(reply));
    EXPECT_EQ(reply[4], reply[0]);
    EXPECT_EQ(Line().Servo(0).id, 12);
    // One pause after the block write and one after the ID write; the other commands do not pause.
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(host.captions.back(), kBaseTitle);
}

INSTANTIATE_TEST_SUITE_P(Rates, EveryRate, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::to_string(kRateTable[info.param].bitsPerSecond); });

TEST_F(EndToEnd, ProbeFindsAServoAt1250000AfterTwoSilentRates)
{
    Start(2);
    // Overrides the box index set by Start, so the servo's rate cannot simply be taken from the
    // box.
    host.rateBoxIndex = 0;
    std::string reply;
    EXPECT_EQ(protocol.ProbeBitRate(reply), 2);
    EXPECT_EQ(comm_.BitRate(), 1250000);
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(static_cast<unsigned char>(reply[4]) & 0x1F, kServoId);
    EXPECT_EQ(CountFrames(Line()), 3u);
    EXPECT_EQ(CountTrace(Line(), sim::TraceKind::AnswerOut), 1u);  // only at its own rate
}

TEST_F(EndToEnd, BlockReadWaitsOneTimeOutAndSeesTheLastWrite)
{
    // The first read asks for 65 bytes but a whole answer has 62, so it lasts the full 1000 ms
    // time-out. The lower bound allows 50 ms of timer slack; the upper one catches a hang.
    Start(0, false);
    std::string bytes;
    const auto start = Clock::now();
    ASSERT_TRUE(protocol.ReadParameterBlock(bytes));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(950));
    EXPECT_LT(elapsed, std::chrono::seconds(5));

    auto block = *ParameterBlock::FromBytes(bytes);
    SetOffset(block, 240);
    bytes = block.ToBytes();
    ASSERT_TRUE(protocol.WriteParameterBlock(bytes));
    ASSERT_TRUE(protocol.ReadParameterBlock(bytes));
    EXPECT_EQ(DecodeBlock(*ParameterBlock::FromBytes(bytes)).offset, 240);
    EXPECT_EQ(bytes, block.ToBytes());
}

// With no answer the wait lasts up to 1000 ms, and the wait hook runs the event loop, so the 50 ms
// timer fires inside it. The nested call must be turned away with its reply emptied, leaving one
// frame on the line.
TEST_F(EndToEnd, NoAnswerFailsAndATransactionFromTheWaitNeverReachesTheLine)
{
    Start(0);
    Line().SetFault(sim::Fault::NoAnswer);
    std::string nestedFrame = Bytes({0x85, 0, 0});
    std::string nestedReply = "stale";
    QTimer::singleShot(50, [&] { protocol.Transact(nestedFrame, 6, nestedReply); });
    std::string reply;
    EXPECT_FALSE(protocol.ReadServoId(reply));
    EXPECT_TRUE(reply.empty());
    EXPECT_TRUE(nestedReply.empty());
    EXPECT_EQ(CountFrames(Line()), 1u);
}

TEST_F(EndToEnd, ShortAnswerFails)
{
    Start(0);
    Line().SetFault(sim::Fault::ShortAnswer);
    // A failed read must leave the caller's value alone.
    int value = 33;
    EXPECT_FALSE(protocol.ReadStretch(value));
    EXPECT_EQ(value, 33);
}

TEST_F(EndToEnd, LongBlockAnswerIsRefusedWithoutASecondRead)
{
    Start(0);
    Line().SetFault(sim::Fault::LongAnswer);
    std::string block;
    EXPECT_FALSE(protocol.ReadParameterBlock(block));
    // All 65 bytes asked for arrived, three more than a proper answer, so the command fails at
    // once. The bytes are still handed back, so a filled string does not mean success.
    EXPECT_EQ(block.size(), 65u);
    EXPECT_EQ(CountFrames(Line()), 1u);
    // A longer answer to a short command is cut and accepted.
    std::string reply;
    EXPECT_TRUE(protocol.ReadServoId(reply));
    EXPECT_EQ(reply.size(), 5u);
}

// The echo is not compared with the frame; only the length of the reply decides.
TEST_F(EndToEnd, AnEchoThatDiffersIsAccepted)
{
    Start(0);
    Line().SetFault(sim::Fault::WrongEcho);
    int position = 7500;
    EXPECT_TRUE(protocol.SendPosition(position));
}

// Losing the port has to end the transaction like any other failure, with the busy state cleared
// and the caption restored.
TEST_F(EndToEnd, UnplugDuringTheWaitFailsTheCommand)
{
    Start(0);
    Line().SetFault(sim::Fault::Unplug);
    std::string reply;
    const auto start = Clock::now();
    EXPECT_FALSE(protocol.ReadServoId(reply));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(reply.empty());
    EXPECT_FALSE(protocol.InTransaction());
    EXPECT_EQ(host.captions.back(), kBaseTitle);
}

}  // namespace
}  // namespace torvane::protocol

int main(int argc, char** argv)
{
    // Timers and the event loop need an application object, so it is created before the tests run
    // and outlives them all.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
