// torvane robot check, pose, move and limits on a robot of two virtual lines,
// and robot files refused whole before anything is sent.
#include "RobotCli.h"
#include "sim/ServoBlock.h"

namespace torvane::cli::testing {
namespace {

using nlohmann::json;

// A zero of 7000 instead of 7500 lets a test tell whether the calibration was used: left_knee at
// -30° is 6111 with it and 6611 without. The range 4800 to 10100 reaches about 74° below that
// zero, so -90° falls outside it.
const std::string kCalibration = R"({"torvane_calibration": 1, "joints": {
  "left_knee": {"zero": 7000, "low": 4800, "high": 10100, "when": "2024-05-01T10:00:00Z",
                "robot": "biped", "line": "legs", "id": 3, "rate": 1250000}}}
)";

// The JSON line of `joint` among a command's results.
json JointLine(const std::string& out, const std::string& joint)
{
    // Lines without a "joint" key give the default "" and are passed over. A joint that is not
    // found gives null: indexing that temporary turns it into an object and the comparison fails,
    // while indexing a const copy of it throws.
    for (const json& line : JsonLines(out))
        if (line.value("joint", "") == joint)
            return line;
    return {};
}

TEST_F(RobotCli, CheckFindsEveryJointOfTwoLinesInPlace)
{
    // The servos have to stand on the lines before the command is run, because RobotArgs takes the
    // port names from the running virtual lines.
    StartBipedInPlace();
    const Finished run = RunRobot({"robot", "check", RobotFile(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* joint : {"left_knee", "right_knee", "left_elbow"})
        EXPECT_EQ(JointLine(run.out, joint)["state"], "in-place") << joint;
    // The summary is the last JSON line, after the lines of the joints, so back() picks it.
    EXPECT_EQ(JsonLines(run.out).back()["all_in_place"], true);
    // NothingHeard would be the wrong question here, since a check has to ask the servos and those
    // frames count as heard.
    EXPECT_TRUE(NothingActed());
    // Compares the robot file byte for byte with what was written, so a check that rewrote it
    // would fail. If the file cannot be read the stream stays empty and the comparison fails too.
    EXPECT_EQ((std::stringstream() << std::ifstream(Path("biped.yaml")).rdbuf()).str(), kBiped);
}

TEST_F(RobotCli, CheckNamesAMissingJointAServoThatIsNoJointAndOneInTheWay)
{
    // right_knee's servo is absent, servo 9 is no joint, and left_elbow's ID
    // also answers at another rate on its line.
    StartBiped({RobotServo(3, kLegs), RobotServo(9, kLegs)}, {RobotServo(1, kArms), RobotServo(1, 115200)});
    const Finished run = RunRobot({"robot", "check", RobotFile(), "--json"});
    EXPECT_EQ(run.status, 1) << run.err;
    // left_knee stays in place, which shows that the faults of the other two joints do not spill
    // over to it.
    EXPECT_EQ(JointLine(run.out, "left_knee")["state"], "in-place");
    EXPECT_EQ(JointLine(run.out, "right_knee")["state"], "missing");
    const json elbow = JointLine(run.out, "left_elbow");
    EXPECT_EQ(elbow["state"], "in-the-way");
    // The report names the other rate at which ID 1 answers, not the joint's own 625000, so the
    // list holds one entry.
    EXPECT_EQ(elbow["same_id_elsewhere"], json::parse(R"([{"id": 1, "rate": 115200}])"));
    // The expectation on the list sits inside a condition and would pass unseen if no line
    // matched. The flag makes a missing list a failure.
    bool legsListed = false;
    for (const json& line : JsonLines(run.out))
        if (line.value("line", "") == "legs" && line.contains("not_joints")) {
            legsListed = true;
            EXPECT_EQ(line["not_joints"], json::parse(R"([{"id": 9, "rate": 1250000}])"));
        }
    EXPECT_TRUE(legsListed) << run.out;
    const json summary = JsonLines(run.out).back();
    EXPECT_EQ(summary["missing"], json::parse(R"(["right_knee"])"));
    EXPECT_EQ(summary["in_the_way"], json::parse(R"(["left_elbow"])"));

    // The same faults again in the text form, which must give the same status 1.
    const Finished text = RunRobot({"robot", "check", RobotFile()});
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(Contains(text.out, "right_knee (line legs, servo 4 at 1250000 bit/s): missing")) << text.out;
    EXPECT_TRUE(Contains(text.out, "no joint's: servo 9 at 1250000 bit/s")) << text.out;
}

TEST_F(RobotCli, TwoLinesNamingOneAdapterAreRefused)
{
    // RobotArgs is not used below because it gives each line its own port. Here both names have to
    // lead to the legs' adapter.
    StartBipedInPlace();
    const std::string robot = RobotFile();
    // The legs' virtual adapter by its COMn link and by its /dev/pts/N.
    const Finished run = RunTorvane({"robot", "check", robot, "--dir", Ports().string(), "--timeout", "50", "--line",
                                     "legs=" + Sim("legs").PortName(), "--line", "arms=" + Sim("legs").DevicePath()});
    // Status 3, unlike the 2 given for a bad robot file or a malformed --line. The two port names
    // differ as text, so comparing the strings alone would not find the clash.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(Contains(run.err, "legs") && Contains(run.err, "arms")) << run.err;
    EXPECT_TRUE(NothingActed());
}

TEST_F(RobotCli, ABadRobotFileOrLineIsRefusedWholeBeforeAnythingIsSent)
{
    StartBipedInPlace();
    struct Case {
        std::string file;
        std::vector<std::string> extra;
        std::string words;  // what stderr names
    };
    const std::string good = kBiped;
    // Changes the first match only. The text looked for must be in the file: if it is missing,
    // find gives npos and replace throws, so a changed fixture cannot quietly leave a case testing
    // the good file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The first five cases spoil the file: an unknown key, an ID written as text, a word where a
    // boolean belongs, a line the file does not declare, and two joints of one line sharing ID 3.
    // The last two keep the good file and spoil --line, once without a port and once with a line
    // name the robot lacks.
    const Case cases[] = {
            {replaced("joints:", "jonts:"), {}, "jonts"},
            {replaced("id: 3,", "id: \"3\","), {}, "joints.left_knee.id"},
            {replaced("reverse: true", "reverse: yes"), {}, "joints.right_knee.reverse"},
            {replaced("line: arms", "line: tail"), {}, "joints.left_elbow.line"},
            {replaced("id: 4,", "id: 3,"), {}, "joints.right_knee.id"},
            {good, {"--line", "legs"}, "--line legs"},
            {good, {"--line", "tail=COM5"}, "tail"},
    };
    for (const Case& c : cases) {
        ClearTraces();
        // The move itself is valid, so a refusal can come only from the file or the added option.
        // RobotFile writes biped.yaml anew for each case, and the extra options follow the correct
        // ones.
        std::vector<std::string> args = With({"robot", "move", RobotFile(c.file), "left_knee=-10"});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Finished run = RunTorvane(args);
        EXPECT_EQ(run.status, 2) << c.words << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.words)) << run.err;
        // A fault in the file is reported under the file's name. A fault in --line has no place in
        // the file, so it is not asked for there.
        if (c.extra.empty()) {
            EXPECT_TRUE(Contains(run.err, "biped.yaml:")) << run.err;
        }
        // Stricter than NothingActed: a single frame arriving at either line, even one that only
        // reads, fails the case.
        EXPECT_TRUE(NothingHeard()) << c.words;
    }
}

TEST_F(RobotCli, MoveHonoursReverseZeroAndLimitsAndSendsNothingWhenATargetIsRefused)
{
    sim::ServoConfig elbow = RobotServo(1, kArms);
    // Puts a forward limit of 9000 into the servo's own memory before the line starts. The case
    // left_elbow=60 below relies on it.
    sim::WriteDigits(elbow.block, sim::kForwardLimitAt, 4, 9000);
    StartBiped({RobotServo(3, kLegs), RobotServo(4, kLegs)}, {elbow});
    RobotFile();
    // Written beside biped.yaml under the same stem. The command line never names it, so the
    // command has to find it from the robot file's path.
    Write("biped.calibration.json", kCalibration);

    // left_knee about its calibrated zero 7000, right_knee reversed, left_elbow
    // from 7500; the targets after the --line options, each --line taking one.
    std::vector<std::string> args{"robot", "move", Path("biped.yaml").string()};
    for (const std::string& arg : RobotArgs())
        args.push_back(arg);
    args.insert(args.end(), {"left_knee=-30", "right_knee=20", "left_elbow=10"});
    const Finished moved = RunTorvane(args);
    ASSERT_EQ(moved.status, 0) << moved.err;
    // One unit is 0.03375°. left_knee: 30° is 889 units, 7000 - 889 = 6111. right_knee: 20° is 593
    // units, taken off because the joint is reversed, 7500 - 593 = 6907. left_elbow: 10° is 296
    // units, 7500 + 296 = 7796.
    EXPECT_EQ(TargetsSent("legs", 3), std::vector<int>{6111});
    EXPECT_EQ(TargetsSent("legs", 4), std::vector<int>{6907});
    EXPECT_EQ(TargetsSent("arms", 1), std::vector<int>{7796});
    EXPECT_TRUE(Contains(moved.out, "left_knee (line legs, servo 3 at 1250000 bit/s): sent -30.0°")) << moved.out;

    ClearTraces();
    const Finished speed = RunRobot({"robot", "move", Path("biped.yaml"), "right_knee=20", "--speed", "40"});
    ASSERT_EQ(speed.status, 0) << speed.err;
    // The whole list is compared, so the order counts: the speed is written before the target, and
    // servo 3 on the same line is left alone.
    EXPECT_EQ(Acts("legs"), (std::vector<std::string>{"write speed ID 4 value 40", "position ID 4 target 6907"}));

    struct Case {
        std::vector<std::string> targets;
        std::string words;
    };
    // Most cases start with the valid right_knee=5, so a command that sent targets one by one
    // would be caught moving that joint. left_knee=20 is 7593, inside the calibrated range, and so
    // meets the file's own limits. left_knee=-90 is 4333, below 4800. left_elbow=60 is 9278, above
    // the servo's 9000. The last two cases are not numbers usable as angles.
    const Case refused[] = {
            {{"right_knee=5", "left_knee=20"}, "limits_deg"},
            {{"right_knee=5", "left_knee=-90"}, "calibrated range"},
            {{"right_knee=5", "left_elbow=60"}, "limiter"},
            {{"right_knee=5", "tail=0"}, "tail"},
            {{"right_knee=5", "right_knee=6"}, "two targets"},
            {{"right_knee=five"}, "no angle"},
            {{"right_knee=nan"}, "no angle"},
    };
    for (const Case& c : refused) {
        ClearTraces();
        std::vector<std::string> args{"robot", "move", Path("biped.yaml")};
        args.insert(args.end(), c.targets.begin(), c.targets.end());
        const Finished run = RunRobot(args);
        // Each refusal gives status 2, whether the reason lies in the arguments, the calibration
        // or a limit stored in the servo.
        EXPECT_EQ(run.status, 2) << c.words << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.words)) << run.err;
        // NothingActed and not NothingHeard, because the limit of 9000 is known only from the
        // servo and must be read before left_elbow=60 can be refused.
        EXPECT_TRUE(NothingActed()) << c.words;
    }
}

TEST_F(RobotCli, PoseTellsDegreesWithYesAndIsRefusedWithoutItOffATerminal)
{
    // left_knee at its zero + 30°/0.03375, right_knee reversed.
    StartBiped({RobotServo(3, kLegs, 8389), RobotServo(4, kLegs, 8389)}, {RobotServo(1, kArms)});
    const std::string robot = RobotFile();

    // Standard input is no terminal here, so the command has nobody to ask and must stop, naming
    // the option that stands in for the answer.
    const Finished unasked = RunRobot({"robot", "pose", robot});
    EXPECT_EQ(unasked.status, 2) << unasked.err;
    EXPECT_TRUE(Contains(unasked.err, "--yes")) << unasked.err;
    EXPECT_TRUE(NothingHeard());

    const Finished posed = RunRobot({"robot", "pose", robot, "--yes", "--json"});
    ASSERT_EQ(posed.status, 0) << posed.err;
    // Half a degree is about 15 units. Both knees stand at 8389, so the opposite signs come from
    // right_knee's reversal alone. No calibration file is written in this test, so the zero is
    // 7500.
    EXPECT_NEAR(JointLine(posed.out, "left_knee")["degrees"].get<double>(), 30.0, 0.5);
    EXPECT_NEAR(JointLine(posed.out, "right_knee")["degrees"].get<double>(), -30.0, 0.5);
    EXPECT_NEAR(JointLine(posed.out, "left_elbow")["degrees"].get<double>(), 0.0, 0.5);
    // Freeing is the one act allowed to a pose. A target or a write on either line would fail
    // here.
    for (const std::string line : {"legs", "arms"})
        for (const std::string& act : Acts(line))
            EXPECT_TRUE(Contains(act, "free")) << act;
}

TEST_F(RobotCli, LimitsWritesEachJointsRangeIntoItsServoAndADryRunWritesNothing)
{
    StartBipedInPlace();
    const std::string robot = RobotFile();
    Write("biped.calibration.json", kCalibration);

    const Finished dry = RunRobot({"robot", "limits", robot, "--dry-run", "--json"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const json knee = JointLine(dry.out, "left_knee");
    // The limits the servo holds at the start of the test. The last expectation compares with this
    // 3500 again.
    EXPECT_EQ(knee["before"], json::parse(R"({"limit_low": 3500, "limit_high": 11500})"));
    EXPECT_EQ(knee["written"], false);
    // The dry run may read the present limits, but nothing may have been written when the real run
    // starts.
    EXPECT_TRUE(NothingActed());

    const Finished written = RunRobot({"robot", "limits", robot, "--json"});
    ASSERT_EQ(written.status, 0) << written.err;
    const json after = JointLine(written.out, "left_knee")["after"];
    // The real run must arrive at the very values the dry run announced.
    EXPECT_EQ(after, knee["after"]);
    EXPECT_EQ(JointLine(written.out, "left_knee")["written"], true);
    // Reads the servo's memory instead of relying on the report. Servo(0) is the first one given
    // to the legs, ID 3, which is left_knee.
    EXPECT_EQ(sim::ReadDigits(Sim("legs").Servo(0).block, sim::kForwardLimitAt, 4), after["limit_high"].get<int>());
    EXPECT_EQ(sim::ReadDigits(Sim("legs").Servo(0).block, sim::kReverseLimitAt, 4), after["limit_low"].get<int>());
    // Without this the test would also pass if the limits were computed as the ones already there.
    EXPECT_NE(after["limit_low"], 3500);
}

}  // namespace
}  // namespace torvane::cli::testing

namespace torvane::cli::testing {
namespace {

// A plain TEST without the fixture: help and completion words need no virtual line.
TEST(RobotHelp, TheRobotCommandsHaveATopicOfTheirOwnAndTheirCompletionWords)
{
    const Finished help = RunTorvane({"help"});
    ASSERT_EQ(help.status, 0) << help.err;
    // If the heading is missing, find gives npos and substr throws, so the test fails here.
    const std::string topic = help.out.substr(help.out.find("Commands for a robot"));
    // The topic is cut at its first blank line, so a "robot" entry under a later heading does not
    // count.
    EXPECT_TRUE(Contains(topic.substr(0, topic.find("\n\n")), "\n  robot ")) << help.out;

    const Finished family = RunTorvane({"robot", "--help"});
    const Finished words = RunTorvane({"--completion-words"});
    for (const std::string command : {"calibrate", "check", "limits", "move", "pose", "setup"}) {
        EXPECT_TRUE(Contains(family.out, "\n  " + command + " ")) << family.out;
        // The tabs on both sides tie the match to the whole command name in the completion output.
        EXPECT_TRUE(Contains(words.out, "options\trobot " + command + "\t")) << command;
        EXPECT_EQ(RunTorvane({"robot", command, "--help"}).status, 0) << command;
    }
    EXPECT_TRUE(Contains(words.out, "--line")) << words.out;
}

}  // namespace
}  // namespace torvane::cli::testing
