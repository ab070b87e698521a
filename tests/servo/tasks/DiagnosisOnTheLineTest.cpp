// The doctor's line checks on real pseudo-terminals: the virtual servo with
// three servos at three rates, with an echo it garbles, and a line nobody
// echoes on; the round trips it reports from the echoes timed; and its scan
// estimate against a scan on the same scripted line.
#include <gtest/gtest.h>

#include "FakeMachine.h"
#include "ScriptedPort.h"
#include "SilentLine.h"
#include "SimLine.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/session/LineScan.h"
#include "servo/tasks/Diagnosis.h"
#include "servo/tasks/EchoTiming.h"

namespace torvane::tasks {

using servo::Bytes;
using servo::IdReadFrame;
using servo::kHighestId;
using servo::kRateTable;
using servo::kStretchSub;
using servo::LineRate;
using servo::LineRules;

namespace {

using namespace std::chrono_literals;
using servo::testing::OnTheLine;
using servo::testing::ServoAt;

// Must match the start of the doctor's message word for word, as the silent-line test looks for it
// at position 0.
const char* const kNoEcho = "no echo came back: the adapter's TX and RX must both be on the servo line "
                            "(half-duplex), and the line needs power";

// Copies the findings of one check and keeps their order, on which the tests that compare the
// echoes with a list of rates depend. A check that reported nothing gives an empty list, which is
// how the tests show that a check was left out.
std::vector<Finding> OfCheck(const std::vector<Finding>& findings, const std::string& check)
{
    std::vector<Finding> chosen;
    for (const Finding& finding : findings)
        if (finding.check == check)
            chosen.push_back(finding);
    return chosen;
}

// Asks for three ID reads at each rate, enough for a median. The scripted test below queues as
// many echoes as this says, so the two stay in step when the number changes.
LineCheckRequest RequestFor(const std::string& name, const std::string& device)
{
    LineCheckRequest request;
    request.port = {name, device};
    request.readsPerRate = 3;
    return request;
}

// Only harmless reads: the ID read and the scan's read of the live stretch.
bool IsRead(const sim::TraceEntry& entry)
{
    // The size is tested before the bytes are indexed. The mask 0xE0 drops the low five bits,
    // which hold the ID: the stretch read of ID 17 starts with 0xB1, and 0xB1 & 0xE0 is 0xA0, the
    // same as for any other ID.
    const Bytes frame(entry.bytes.begin(), entry.bytes.end());
    return frame == IdReadFrame() ||
           (frame.size() == 2 && (frame[0] & 0xE0) == servo::kParameterReadBase && frame[1] == kStretchSub);
}

TEST(EchoTiming, TheMedianRoundTripIsTheMiddleExactEcho)
{
    using std::chrono::milliseconds;
    // The exact samples in order are 1, 3, 5, 7 and 9 ms, so the median is 5 and the worst 9. Were
    // the garbled sample counted as well, the worst would be 100.
    RateEcho echo;
    for (const int ms : {9, 1, 5, 7, 3})
        echo.samples.push_back({.echo = EchoKind::Exact, .roundTrip = milliseconds(ms)});
    echo.samples.push_back({.echo = EchoKind::Garbled, .roundTrip = milliseconds(100)});  // no round trip to count
    EXPECT_EQ(echo.MedianRoundTrip(), milliseconds(5));
    EXPECT_EQ(echo.WorstRoundTrip(), milliseconds(9));
}

TEST_F(OnTheLine, ServosAtThreeRatesGiveAnExactEchoAtEachAndAScanEstimate)
{
    // One servo at each rate, so that the ID read is answered at all three and no two answers meet
    // on the line.
    Start({ServoAt(3, 115200), ServoAt(17, 625000), ServoAt(30, 1250000)}, LineRules::Fast(), true);
    const auto findings = CheckLine(port_, RequestFor("COM9", port_.DevicePath()));
    const auto echoes = OfCheck(findings, "echo");
    ASSERT_EQ(echoes.size(), 3u);
    // The echo findings must come in this order, one for each rate.
    const int rates[] = {115200, 625000, 1250000};
    for (std::size_t i = 0; i < echoes.size(); ++i) {
        EXPECT_EQ(echoes[i].verdict, Verdict::Ok) << echoes[i].found;
        EXPECT_EQ(echoes[i].bitRate, rates[i]);
        EXPECT_NE(echoes[i].found.find("the ID read was answered"), std::string::npos) << echoes[i].found;
        // An assertion, not an expectation, because the next line dereferences both values.
        ASSERT_TRUE(echoes[i].medianMs && echoes[i].worstMs);
        EXPECT_LE(*echoes[i].medianMs, *echoes[i].worstMs);
    }
    const auto scan = OfCheck(findings, "scan");
    ASSERT_EQ(scan.size(), 1u);
    // 32 IDs at three rates make 96 probes. The estimate covers a whole scan although far fewer
    // reads were timed.
    EXPECT_NE(scan[0].found.find("a scan of 96 probes"), std::string::npos) << scan[0].found;
    // A missing estimate counts as 0 and fails here instead of being dereferenced.
    EXPECT_GT(scan[0].seconds.value_or(0), 0);
    const auto latency = OfCheck(findings, "latency");
    ASSERT_EQ(latency.size(), 1u);
    EXPECT_NE(latency[0].found.find("commands learn"), std::string::npos) << latency[0].found;
    const auto servos = OfCheck(findings, "servos");
    ASSERT_EQ(servos.size(), 1u);
    EXPECT_EQ(servos[0].verdict, Verdict::Ok);
    EXPECT_EQ(servos[0].found, "3 servos answer: 3 @ 115200, 17 @ 625000, 30 @ 1250000");
    EXPECT_EQ(servos[0].servos.size(), 3u);
    // Nothing a servo would change for went out.
    for (const auto& entry : Line().Trace())
        EXPECT_TRUE(entry.kind != sim::TraceKind::FrameIn || IsRead(entry)) << entry.meaning;
}

TEST_F(OnTheLine, TwoServosWhoseIdReadAnswersMergeAreListedNeverTheirAnd)
{
    // 3 AND 30 is 2: the ID read alone would name a servo that is not there.
    Start({ServoAt(3, 115200), ServoAt(30, 115200)}, LineRules::Fast());
    // In five bits 3 is 00011 and 30 is 11110, and both servos answer the ID read at the same
    // moment, which leaves 00010 on the line. The scan's reads address one ID at a time, so their
    // answers do not meet and both servos can be listed.
    const auto findings = CheckLine(port_, RequestFor("COM9", port_.DevicePath()));
    for (const Finding& finding : findings)
        EXPECT_EQ(finding.found.find("ID 2"), std::string::npos) << finding.found;
    const auto servos = OfCheck(findings, "servos");
    ASSERT_EQ(servos.size(), 1u);
    EXPECT_EQ(servos[0].found, "2 servos answer: 3 @ 115200, 30 @ 115200");

    // With this fault the line still echoes and only the answers are missing. The doctor then has
    // a servos finding to give, a warning, unlike on a line without echo, where that check reports
    // nothing.
    Line().SetFault(sim::Fault::NoAnswer);
    const auto silent = OfCheck(CheckLine(port_, RequestFor("COM9", port_.DevicePath())), "servos");
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(silent[0].verdict, Verdict::Warning);
    EXPECT_EQ(silent[0].found, "no servo answered the ID read at any rate");
}

TEST_F(OnTheLine, AGarbledEchoAtEveryRateIsAProblem)
{
    Start({ServoAt(1, 115200)}, LineRules::Fast());
    // The fault garbles what goes out at each rate, so all three echo findings are problems
    // although the only servo is at 115200.
    Line().SetFault(sim::Fault::WrongEcho);
    const auto findings = CheckLine(port_, RequestFor("COM9", port_.DevicePath()));
    const auto echoes = OfCheck(findings, "echo");
    ASSERT_EQ(echoes.size(), 3u);
    for (const Finding& echo : echoes) {
        EXPECT_EQ(echo.verdict, Verdict::Problem);
        EXPECT_NE(echo.found.find("garbled"), std::string::npos) << echo.found;
    }
    // The estimate is built on round trips of exact echoes, and here there are none to build it
    // on.
    EXPECT_TRUE(OfCheck(findings, "scan").empty());
}

TEST_F(OnTheLine, TheLatencyTimerWhileOpenTellsWhetherTheDriverTookLowLatency)
{
    Start({ServoAt(1, 115200)}, LineRules::Fast());
    // Each row gives the timer value seen while the port is open. The value before opening is 16
    // in both, so the verdict depends on whether the open brought it down.
    struct Case {
        int whileOpen;
        Verdict verdict;
        const char* found;
    };
    const Case cases[] = {
            {1, Verdict::Ok, "latency timer 16 ms before opening, 1 ms while open: the driver took"},
            {16, Verdict::Warning, "latency timer 16 ms before opening, 16 ms while open: the driver did not take"},
    };
    for (const Case& c : cases) {
        servo::testing::FakeMachine machine;
        // Sysfs lists a terminal under the last part of its path: /dev/pts/3 would be looked up as
        // 3. The file has to lie under that name in the played machine, or the check finds no
        // timer.
        const std::string tty = std::filesystem::path(port_.DevicePath()).filename();
        machine.Write("/sys/class/tty/" + tty + "/device/latency_timer", std::to_string(c.whileOpen) + "\n");
        LineCheckRequest request = RequestFor("COM101", port_.DevicePath());
        request.systemRoot = machine.Root();
        // Comes with the request because the port is already open when CheckLine gets it, too late
        // to read the earlier value.
        request.latencyTimerBeforeOpen = 16;
        const auto lowLatency = OfCheck(CheckLine(port_, request), "low_latency");
        ASSERT_EQ(lowLatency.size(), 1u);
        EXPECT_EQ(lowLatency[0].verdict, c.verdict);
        EXPECT_NE(lowLatency[0].found.find(c.found), std::string::npos) << lowLatency[0].found;
        // A fix must be there exactly when the verdict is not Ok: advice on a good port would be
        // as wrong as a warning without any.
        EXPECT_EQ(lowLatency[0].fix.empty(), c.verdict == Verdict::Ok) << lowLatency[0].fix;
    }
}

TEST(LineChecks, ALineWithoutEchoIsAProblemAtEveryRateWithTheWiringMessage)
{
    // Declared before the port, so it is destroyed after it and the device stays there for as long
    // as the port has it open.
    const servo::testing::SilentLine line;
    servo::PosixPort port;
    ASSERT_TRUE(port.Open(line.Device()).ok());
    const auto findings = CheckLine(port, RequestFor(line.Device(), line.Device()));
    const auto echoes = OfCheck(findings, "echo");
    ASSERT_EQ(echoes.size(), 3u);
    for (const Finding& echo : echoes) {
        EXPECT_EQ(echo.verdict, Verdict::Problem);
        // rfind with position 0 looks only at the start, so the doctor may add details after the
        // wiring message.
        EXPECT_EQ(echo.found.rfind(kNoEcho, 0), 0u) << echo.found;
        // Without an exact echo there is no round trip, and the field must stay empty instead of
        // holding a zero that would read as a perfect adapter.
        EXPECT_FALSE(echo.medianMs);
    }
    EXPECT_TRUE(OfCheck(findings, "scan").empty());
    EXPECT_TRUE(OfCheck(findings, "latency").empty());
    EXPECT_TRUE(OfCheck(findings, "servos").empty()) << "the echo findings say what is wrong";
}

// A scripted adapter that holds every echo `latency` beyond its wire time;
// servo 0 at 115200 bit/s answers at once when `servoZero`.
struct ScriptedAdapter {
    std::chrono::microseconds latency;
    bool servoZero;

    // What `frames` probes of `frame` (its ID-0 answer `answer`) get at `bitRate`.
    void Queue(servo::testing::ScriptedPort& port, const Bytes& frame, const Bytes& answer, int bitRate,
               int frames) const
    {
        // The moment at which the last byte is on the wire, plus the adapter's delay. With no
        // latency the echo comes exactly at its wire time, the soonest a real line could give it.
        const auto at =
                std::chrono::duration_cast<std::chrono::microseconds>(servo::WireTime(frame.size(), bitRate)) + latency;
        for (int i = 0; i < frames; ++i) {
            // An ID read is heard by every servo, so servo 0 answers each of them. In a scan only
            // the first probe at a rate is for ID 0, hence i == 0: of the 32 probes at 115200 one
            // is answered, and at the other rates none.
            const bool answers = servoZero && bitRate == 115200 && (frame == IdReadFrame() || i == 0);
            port.script.push_back({servo::testing::Chunk{at, answers ? servo::testing::Cat(frame, answer) : frame}});
        }
    }
};

TEST(LineChecks, TheScanEstimateIsWhatAScanTakesOnTheSameAdapter)
{
    using servo::testing::B;
    // Three delays on an empty line, then one delay with a servo that answers, since an answered
    // probe ends sooner than one that waits in vain and the estimate must allow for that.
    const ScriptedAdapter adapters[] = {{0us, false}, {16ms, false}, {32ms, false}, {16ms, true}};
    for (const ScriptedAdapter& adapter : adapters) {
        servo::testing::ScriptedPort doctorPort;
        LineCheckRequest request = RequestFor("COM9", "/dev/null");
        // The echoes are queued rate by rate in the table's order, so the doctor has to try the
        // rates in that order too. Three reads at three rates make nine entries.
        for (const LineRate& rate : kRateTable)
            adapter.Queue(doctorPort, IdReadFrame(), B({0xE0}), rate.bitsPerSecond, request.readsPerRate);
        const auto scan = OfCheck(CheckLine(doctorPort, request), "scan");
        ASSERT_EQ(scan.size(), 1u);
        ASSERT_TRUE(scan[0].seconds);

        servo::testing::ScriptedPort scanPort;
        // Queues 32 probes per rate, all with the frame for ID 0. The loop below then puts the
        // right ID into each echo's first byte: i % 32 starts again at each rate, so entry 33 is
        // ID 1 at the second rate. Without that the fast style would not recognise its own echo.
        for (const LineRate& rate : kRateTable)
            adapter.Queue(scanPort, servo::LiveReadFrame(0, kStretchSub), B({0xA0, kStretchSub, 60}),
                          rate.bitsPerSecond, kHighestId + 1);
        // The probes of a scan are those of every other ID too.
        for (std::size_t i = 0; i < scanPort.script.size(); ++i)
            scanPort.script[i][0].bytes[0] = static_cast<std::uint8_t>(0xA0 | (i % (kHighestId + 1)));
        // The session's pauses do nothing here, so the test takes no real time and only the
        // scripted port's clock moves.
        session::ServoSession session(scanPort, LineRules::Fast(), [](std::chrono::milliseconds) {});
        const session::ScanReport report = session::ScanLine(session, session::ScanRequest{});
        ASSERT_EQ(report.status, servo::Status::Ok);
        ASSERT_EQ(report.found.size(), adapter.servoZero ? 1u : 0u);
        // The port's clock starts at the zero time point and advances as the script is played, so
        // its reading at the end is the length of the scan.
        const double took = std::chrono::duration<double>(scanPort.now - servo::TimePoint{}).count();
        // Allows 3 percent, but at least 10 ms, which keeps the shortest scan from failing over
        // rounding. At 16 ms latency the delays alone add up to 96 x 16 ms, about 1.5 s, which
        // allows some 46 ms.
        EXPECT_NEAR(*scan[0].seconds, took, std::max(0.01, 0.03 * took))
                << adapter.latency.count() << " us, servo 0: " << adapter.servoZero;
    }
}

}  // namespace
}  // namespace torvane::tasks
