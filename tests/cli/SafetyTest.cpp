// Where the line leaves a doubt, nothing is written: several servos without
// --id, two servos whose ID-read answers merge into a third ID, an ID or rate
// write onto a slot another servo holds; and a signal during the search for
// the servo ends the command before its next frame.
#include <signal.h>

#include <thread>

#include "CliTest.h"

namespace torvane::cli::testing {
namespace {

using namespace std::chrono_literals;

// Frames that change something: block, live and ID writes, position commands.
std::size_t WritesIn(const std::vector<sim::TraceEntry>& trace)
{
    std::size_t writes = 0;
    for (const sim::TraceEntry& entry : trace) {
        if (entry.kind != sim::TraceKind::FrameIn || entry.bytes.empty())
            continue;
        const std::uint8_t base = entry.bytes[0] & 0xE0;
        const bool idWrite = base == servo::kIdBase && entry.bytes.size() == 4 && entry.bytes[1] == 0x01;
        writes += base == servo::kParameterWriteBase || base == servo::kPositionBase || idWrite ? 1 : 0;
    }
    return writes;
}

std::size_t FramesIn(const std::vector<sim::TraceEntry>& trace)
{
    std::size_t frames = 0;
    for (const sim::TraceEntry& entry : trace)
        frames += entry.kind == sim::TraceKind::FrameIn ? 1 : 0;
    return frames;
}

class SafetyTest : public CliTest {
protected:
    void SetUp() override { timeoutMs_ = "40"; }  // a search without --id probes up to 99 times

    // Runs each command and checks it ended with `status`, said `words` and
    // left every servo as it was.
    void ExpectRefusedUnchanged(const std::vector<std::vector<std::string>>& commands, int status,
                                const std::string& words)
    {
        std::vector<sim::ServoState> before;
        for (std::size_t i = 0; i < Line().ServoCount(); ++i)
            before.push_back(Line().Servo(i));
        for (const auto& command : commands) {
            Line().ClearTrace();
            const Finished run = OnLine(command);
            EXPECT_EQ(run.status, status) << command[0] << ": " << run.err;
            EXPECT_NE(run.err.find(words), std::string::npos) << command[0] << ": " << run.err;
            EXPECT_EQ(run.out, "") << command[0];
            EXPECT_EQ(WritesIn(Line().Trace()), 0u) << command[0];
        }
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(Line().Servo(i).id, before[i].id) << i;
            EXPECT_EQ(Line().Servo(i).block, before[i].block) << i;
        }
    }
};

TEST_F(SafetyTest, SeveralServosWithoutAnIdAreListedAndNothingIsWritten)
{
    StartLine({Servo(3, 115200), Servo(17, 625000), Servo(30, 1250000)});
    ExpectRefusedUnchanged({{"get"},
                            {"set", "punch=4"},
                            {"id", "--set", "9"},
                            {"rate", "--set", "625000"},
                            {"move", "8000"},
                            {"offset", "--set", "220"}},
                           2,
                           "torvane: 3 servos answer on " + Line().PortName() +
                                   ": 3 @ 115200, 17 @ 625000, 30 @ 1250000: choose one with --id (and --rate)\n");

    const Finished chosen = OnLine({"get", "--id", "17", "punch"});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(Lines(chosen.out).front(), "servo 17 at 625000 bit/s on " + Line().PortName() + ":");
}

TEST_F(SafetyTest, TwoServosWhoseIdAnswersMergeIntoAThirdIdAreRefused)
{
    // 3 AND 7 is 3: the ID read alone takes the pair for servo 3.
    StartLine({Servo(3, 625000), Servo(7, 625000)});
    ExpectRefusedUnchanged({{"id"}, {"set", "punch=4"}, {"id", "--rate", "625000", "--set", "12"}}, 2,
                           "2 servos answer on " + Line().PortName() + ": 3 @ 625000, 7 @ 625000: choose one");
}

TEST_F(SafetyTest, OneIdAtTwoRatesIsAChoiceToMakeWithTheRate)
{
    StartLine({Servo(3, 115200), Servo(3, 1250000)});
    ExpectRefusedUnchanged({{"get", "--id", "3"}}, 2,
                           "2 servos answer on " + Line().PortName() + ": 3 @ 115200, 3 @ 1250000: choose one");
    EXPECT_EQ(OnLine({"get", "--id", "3", "--rate", "1250000", "punch"}).status, 0);
}

TEST_F(SafetyTest, AnIdOrRateWriteOntoAnOccupiedSlotIsRefused)
{
    StartLine({Servo(3, 115200), Servo(3, 1250000), Servo(5, 625000)});
    ExpectRefusedUnchanged({{"rate", "--id", "3", "--rate", "1250000", "--set", "115200"}}, 1,
                           "servo 3 at 1250000 bit/s on " + Line().PortName() +
                                   ": a servo 3 answers at 115200 bit/s already; nothing was written");
    ExpectRefusedUnchanged({{"id", "--id", "5", "--set", "3"}}, 1,
                           "servo 5 at 625000 bit/s on " + Line().PortName() +
                                   ": ID 3 is taken: servo 3 answers at 115200 bit/s; nothing was written");

    const Finished moved = OnLine({"rate", "--id", "5", "--set", "1250000", "--json"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(Line().Servo(2).rateCode, 0);
}

// The program sends its first probe and waits for its answer; a signal then
// ends it with status 130, and the line hears nothing more.
TEST_F(SafetyTest, AServoNamedByIdAndRateIsReportedOnlyOnceItAnswered)
{
    StartLine({Servo(1, 115200)});
    ExpectRefusedUnchanged({{"id", "--id", "9", "--rate", "625000"},
                            {"rate", "--id", "9", "--rate", "625000"},
                            {"rate", "--id", "9", "--rate", "625000", "--set", "625000"},
                            {"id", "--id", "9", "--rate", "625000", "--set", "9"}},
                           1, "servo 9 did not answer at 625000 bit/s");
    const std::string servo1 = "servo 1 at 115200 bit/s on " + Line().PortName() + ": ";
    EXPECT_EQ(OnLine({"id", "--id", "1", "--rate", "115200"}).out, servo1 + "ID 1\n");
    EXPECT_EQ(OnLine({"rate", "--id", "1", "--rate", "115200"}).out, servo1 + "answers at 115200 bit/s\n");
}

TEST_F(SafetyTest, ASignalDuringTheSearchStopsTheCommandBeforeItsNextFrame)
{
    StartLine({Servo(1, 1250000)});
    struct Case {
        std::vector<std::string> command;
        int signal;
    };
    const Case cases[] = {
            {{"move", "--id", "1", "8000"}, SIGINT},
            {{"id", "--set", "2"}, SIGTERM},
            {{"scan"}, SIGINT},
    };
    for (const Case& c : cases) {
        Line().ClearTrace();
        std::vector<std::string> args = c.command;
        const auto line = LineArgs();
        args.insert(args.end(), line.begin(), line.end());
        args.back() = "3000";  // the probe at 115200 waits this long for an answer that never comes
        TorvaneProcess program(args);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (FramesIn(Line().Trace()) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(FramesIn(Line().Trace()), 1u) << c.command[0];
        program.Signal(c.signal);
        const Finished stopped = program.Finish(20s);
        EXPECT_EQ(stopped.status, 130) << c.command[0] << ": " << stopped.err;
        EXPECT_FALSE(stopped.hung);
        EXPECT_EQ(FramesIn(Line().Trace()), 1u) << c.command[0];
        EXPECT_EQ(Line().Servo(0).id, 1);
        EXPECT_EQ(Line().Servo(0).position, 7500);
    }
}

}  // namespace
}  // namespace torvane::cli::testing
