// Faults of the line and the servo: each command ends with the right exit
// status and one line that says what happened, never hangs, and writes
// nothing into a servo whose block fails the guard.
#include <signal.h>

#include <atomic>

#include "CliTest.h"
#include "servo/ParameterTable.h"

namespace torvane::cli::testing {
namespace {

using servo::ParameterNamed;

// Each test puts a known block into a virtual servo where it matters, injects a fault into the
// line, runs a torvane command and checks its status, its message and what the servo heard.
// Silence or a garbled answer ends with status 1, a port that vanishes with status 3. A block that
// fails the check-word guard may still be shown with a warning, but it stops every write and move
// tried here. Faults are set before the run, from a trace listener in the middle of it, or while a
// follow stream is being read.
ParameterBlock InRangeBlock()
{
    ParameterBlock block = servo::testing::GoodBlock();
    servo::EncodeBlock(block, servo::FactoryDefaults());
    return servo::testing::AtRate(block, 115200);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CliTest, EachFaultEndsWithItsStatusAndMessageAndWritesNothing)
{
    std::ofstream(File("saved.SVB")) << "[Torvane]\r\nSTR=90\r\n";
    const std::string svb = File("saved.SVB").string();
    // Adds the fault to inject to the usual expectations. Each message must contain "COM?", which
    // stands for the port's name until the line has been started.
    struct Case {
        const char* name;
        sim::Fault fault;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string guard = ": the block it sent fails the check-word guard (several servos with the same ID on "
                              "the line, or a device this tool does not support?); nothing was written";
    // The guard cases cover each tested command that changes the block, and the dry run too: it
    // writes nothing anyway, but it must not present a plan built on a block that cannot be relied
    // on.
    const Case cases[] = {
            {"no servo with that ID",
             sim::Fault::None,
             {"get", "--id", "9", "--rate", "115200"},
             1,
             "servo 9 at 115200 bit/s on COM?: no answer (only the echo came back) — is the servo powered"},
            {"no servo at any rate",
             sim::Fault::None,
             {"get", "--id", "9"},
             1,
             "COM?: servo 9 did not answer at 115200, 625000 or 1250000 bit/s — is the servo powered"},
            {"no servo on the IDs scanned",
             sim::Fault::None,
             {"scan", "--ids", "10-12", "--rates", "115200,625000"},
             1,
             "COM?: no servo answered (IDs 10-12 at 115200, 625000 bit/s) — are the servos powered and connected?"},
            {"no answer",
             sim::Fault::NoAnswer,
             {"id"},
             1,
             "COM?: no servo answered the ID read at 115200, 625000 or 1250000 bit/s — is the servo powered"},
            {"short answer",
             sim::Fault::ShortAnswer,
             {"get", "--id", "1", "--rate", "115200"},
             1,
             "servo 1 at 115200 bit/s on COM?: short answer — a loose connection or noise on the line?"},
            {"long answer",
             sim::Fault::LongAnswer,
             {"dump", "--id", "1", "--rate", "115200"},
             1,
             "servo 1 at 115200 bit/s on COM?: answer too long — another device talking, or two servos with the same "
             "ID?"},
            {"late answer",
             sim::Fault::LateAnswer,
             {"free", "--id", "1", "--rate", "115200"},
             1,
             "servo 1 at 115200 bit/s on COM?: no answer (only the echo came back)"},
            {"bad echo",
             sim::Fault::WrongEcho,
             {"free", "--id", "1", "--rate", "115200"},
             1,
             "servo 1 at 115200 bit/s on COM?: the echo differs from the frame"},
            {"bad check words: set",
             sim::Fault::BadCheckWords,
             {"set", "--id", "1", "stretch=80"},
             1,
             "servo 1 at 115200 bit/s on COM?" + guard},
            {"bad check words: load",
             sim::Fault::BadCheckWords,
             {"load", "--id", "1", "--only-present", svb},
             1,
             "servo 1 at 115200 bit/s on COM?" + guard},
            {"bad check words: offset",
             sim::Fault::BadCheckWords,
             {"offset", "--id", "1", "--set", "230"},
             1,
             "servo 1 at 115200 bit/s on COM?" + guard},
            {"bad check words: rate",
             sim::Fault::BadCheckWords,
             {"rate", "--id", "1", "--set", "625000"},
             1,
             "servo 1 at 115200 bit/s on COM?" + guard},
            {"bad check words: dry run",
             sim::Fault::BadCheckWords,
             {"set", "--id", "1", "stretch=80", "--dry-run"},
             1,
             "servo 1 at 115200 bit/s on COM?" + guard},
    };
    for (const Case& c : cases) {
        // A new line for each case gives a servo with a known block, an empty trace and no fault
        // left over from the case before.
        StartLine({ServoWithBlock(1, 115200, InRangeBlock())});
        Line().SetFault(c.fault);
        std::string message = c.message;
        // The port's name is known only once the line runs, so it is filled in here. A message
        // without "COM?" would make replace throw, because find then returns npos.
        message.replace(message.find("COM?"), 4, Line().PortName());
        const Finished run = OnLine(c.args);
        EXPECT_FALSE(run.hung) << c.name;
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.rfind("torvane: " + message, 0), 0u) << c.name << ": " << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << c.name << ": " << run.err;
        // Reads are allowed, since the program has to fetch the block to find it bad; only the
        // 60-byte block writes are counted.
        EXPECT_EQ(BlockWritesHeard(), 0u) << c.name;
        // Looks at the servo's block itself as well, so a change made by some other kind of frame
        // would also show.
        EXPECT_EQ(BlockOf(0), InRangeBlock()) << c.name;
    }
}

TEST_F(CliTest, WithJsonAFailureIsAlsoAnObjectOnStdout)
{
    StartLine({Servo(1, 115200)});
    // Only servo 1 is on the line, so ID 5 stays silent and the command fails with status 1.
    const Finished silent = OnLine({"get", "--json", "--id", "5", "--rate", "115200"});
    EXPECT_EQ(silent.status, 1);
    ASSERT_EQ(JsonLines(silent.out).size(), 1u) << silent.out;
    const nlohmann::json failure = JsonLines(silent.out)[0];
    EXPECT_EQ(failure["status"], 1);
    // The object carries the same text as stderr, without the "torvane: " in front and the line
    // end behind.
    EXPECT_EQ("torvane: " + failure["error"].get<std::string>() + "\n", silent.err);

    // Here the input itself is refused, which must give a JSON object just as a failure on the
    // line does.
    const Finished refused = OnLine({"set", "--json", "--id", "1", "stretch=999"});
    EXPECT_EQ(refused.status, 2);
    ASSERT_EQ(JsonLines(refused.out).size(), 1u) << refused.out;
    EXPECT_EQ(JsonLines(refused.out)[0]["status"], 2);

    const Finished text = OnLine({"get", "--id", "5", "--rate", "115200"});
    EXPECT_EQ(text.out, "") << "only --json adds the object";
}

TEST_F(CliTest, AReadBlockFailingTheCheckWordGuardIsShownWithOneWarning)
{
    // Reading commands differ from writing ones: they show the doubtful block and end with status
    // 0, because showing it changes nothing in the servo.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get", "--id", "1", "stretch"}, std::vector<std::string>{"dump", "--id", "1"}}) {
        StartLine({ServoWithBlock(1, 115200, InRangeBlock())});
        Line().SetFault(sim::Fault::BadCheckWords);
        const Finished run = OnLine(args);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        EXPECT_FALSE(run.out.empty()) << args[0];
        // An exact comparison, so a second warning or a repeated one would fail the test.
        EXPECT_EQ(run.err, "torvane: warning: servo 1 at 115200 bit/s on " + Line().PortName() +
                                   ": the block read fails the check-word guard: it may be garbled (two servos with "
                                   "one ID?)\n")
                << args[0];
    }
}

TEST_F(CliTest, AMoveOnABlockFailingTheCheckWordGuardIsRefusedWithNothingSent)
{
    // A small motion of two frames for servo 1, at the rate the servo below is set to.
    std::ofstream(File("wave.json")) << R"({"torvane_motion": 1, "rate": 115200, "frames": [
        {"duration_ms": 50, "positions": {"1": 7600}}, {"duration_ms": 100, "positions": {"1": 7800}}]})";
    const std::string motion = File("wave.json").string();
    // Several ways to ask for a move: by angle, with a speed, as an ID=position pair, and from a
    // motion file with and without --dry-run. Each needs the limits held in the block, so each
    // must stop when the block fails the guard.
    const std::vector<std::vector<std::string>> moves = {
            {"move", "--id", "1", "--rate", "115200", "--angle", "30"},
            {"move", "--id", "1", "--rate", "115200", "7600", "--speed", "50"},
            {"move", "--rate", "115200", "1=7600"},
            {"motion", "play", motion},
            {"motion", "play", motion, "--dry-run"},
    };
    for (const std::vector<std::string>& args : moves) {
        // Most entries share their first word, so the last argument is added to tell them apart in
        // a failure.
        const std::string name = args[0] + " " + args.back();
        StartLine({ServoWithBlock(1, 115200, InRangeBlock())});
        Line().SetFault(sim::Fault::BadCheckWords);
        const Finished run = OnLine(args);
        EXPECT_EQ(run.status, 1) << name << ": " << run.err;
        EXPECT_EQ(run.err, "torvane: servo 1 at 115200 bit/s on " + Line().PortName() +
                                   ": the block it sent fails the check-word guard (several servos with the same ID "
                                   "on the line, or a device this tool does not support?), so its limiters cannot be "
                                   "trusted; nothing was sent\n")
                << name;
        // "Nothing was sent" in the message is about moves: the read of the block does go out. If
        // the 2-byte parameter reads make up the whole trace, no position frame was among the
        // frames heard.
        EXPECT_EQ(FramesHeardAtAll(), FramesHeard(servo::kParameterReadBase, 2)) << name << ": only reads went out";
    }
}

TEST_F(CliTest, AnUnplugBetweenTheReadAndTheWriteEndsWithThePortsStatus)
{
    StartLine({ServoWithBlock(1, 115200, InRangeBlock())});
    // The listener is called while this thread waits for the program, so the flag is atomic.
    std::atomic<bool> armed{false};
    Line().SetTraceListener([&](const sim::TraceEntry& entry) {
        // exchange returns the old value, so only the first frame, the block read, sets the fault;
        // later frames find the flag already true and change nothing.
        if (entry.kind == sim::TraceKind::FrameIn && !armed.exchange(true))
            Line().SetFault(sim::Fault::Unplug);  // the next frame, the block write, meets a vanishing port
    });
    // With both --id and --rate given the program need not search for the servo, so the first
    // frame heard is the read of the block.
    const Finished run = OnLine({"set", "--id", "1", "--rate", "115200", "stretch=80"});
    // The listener holds a reference to `armed`, a local that is destroyed before the fixture's
    // line, so it is removed before the test returns.
    Line().SetTraceListener(nullptr);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(Contains(run.err, "the port is gone (device unplugged?)")) << run.err;
    EXPECT_TRUE(Contains(run.err, "plug it back in and run the command again")) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
}

TEST_F(CliTest, AnUnplugDuringTheServoSearchIsThePortsFailureNotSeveralServos)
{
    StartLine({ServoWithBlock(1, 115200, InRangeBlock())});
    std::atomic<bool> armed{false};
    Line().SetTraceListener([&](const sim::TraceEntry& entry) {
        if (entry.kind == sim::TraceKind::FrameIn && !armed.exchange(true))
            Line().SetFault(sim::Fault::Unplug);  // the ID read is answered; the scan after it meets a vanishing port
    });
    // Without --id the program has to look for the servo first, and the port vanishes in the
    // middle of that search.
    const Finished run = OnLine({"get", "--rate", "115200", "stretch"});
    Line().SetTraceListener(nullptr);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(Contains(run.err, "the port is gone")) << run.err;
    // A search cut short says nothing about how many servos there are, so the message must not
    // claim several.
    EXPECT_FALSE(Contains(run.err, "several")) << run.err;
}

TEST_F(CliTest, AnUnplugWhileFollowingEndsTheStreamWithThePortsStatus)
{
    StartLine({Servo(1, 115200)});
    std::vector<std::string> args{"follow", "--id", "1", "--rate", "115200", "--hz", "50"};
    const auto line = LineArgs();
    // The process is started directly and not through Run or OnLine, so the directory, the port
    // and the timeout are added by hand.
    args.insert(args.end(), line.begin(), line.end());
    TorvaneProcess follow(args);
    ASSERT_EQ(follow.ReadLine(), "time,position,angle");
    // The header and one sample must arrive first. This shows that the stream is running, so the
    // unplug hits it midway and not while it is starting.
    ASSERT_TRUE(follow.ReadLine());
    Line().Unplug();
    // Waits for the program to end by itself; the ten seconds keep a stuck stream from blocking
    // the test for good.
    const Finished run = follow.Finish(10s);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(Contains(run.err, "the port is gone")) << run.err;
}

TEST_F(CliTest, AServoThatStopsAnsweringEndsTheStreamAfterASecond)
{
    StartLine({Servo(1, 115200)});
    std::vector<std::string> args{"follow", "--id", "1", "--rate", "115200", "--hz", "50"};
    const auto line = LineArgs();
    args.insert(args.end(), line.begin(), line.end());
    TorvaneProcess follow(args);
    ASSERT_EQ(follow.ReadLine(), "time,position,angle");
    ASSERT_TRUE(follow.ReadLine());
    // The port stays open and only the answers stop, so the end must be status 1, the servo's
    // failure, and not status 3 as after an unplug.
    Line().SetFault(sim::Fault::NoAnswer);
    const Finished run = follow.Finish(10s);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1) << run.err;
    // The message must name the silence as the cause, so that the end of the stream is not taken
    // for a normal one.
    EXPECT_TRUE(Contains(run.err, "no answer")) << run.err;
}

}  // namespace
}  // namespace torvane::cli::testing
