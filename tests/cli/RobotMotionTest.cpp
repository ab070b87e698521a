// Motions by joint names on a robot of two virtual lines: played with
// --robot, recorded with --robot and played back, shown in degrees, and the
// plays refused before anything is sent.
#include "RobotCli.h"

namespace torvane::cli::testing {
namespace {

using nlohmann::json;

// 30 degrees in servo units, rounded as a target is.
constexpr int k30 = 889;

// The first frame puts each joint at 0°, so playback from 7500 starts without a jump. In the
// second, the knees share one angle but must turn opposite ways, because right_knee is reversed.
const std::string kKneel = R"({"torvane_motion": 1, "robot": "biped", "frames": [
  {"name": "stand", "duration_ms": 60, "positions_deg": {"left_knee": 0, "right_knee": 0, "left_elbow": 0}},
  {"name": "kneel", "duration_ms": 300, "positions_deg": {"left_knee": -30, "right_knee": -30, "left_elbow": 30}}]}
)";

// Equal neighbours count as rising, so a target sent twice in a row passes. An empty list or a
// single target passes too, so callers have to check separately that something was sent.
bool Rising(const std::vector<int>& targets) { return std::is_sorted(targets.begin(), targets.end()); }

TEST_F(RobotCli, AJointMotionPlaysAcrossTwoLinesEndingOnItsLastFrame)
{
    // The servos start at 7500, which is 0° for each joint without a calibration file and also the
    // position of the first frame.
    StartBipedInPlace();
    const std::string robot = RobotFile();
    const std::string motion = Write("kneel.json", kKneel);
    const Finished played = RunRobot({"motion", "play", motion, "--robot", robot, "--json"});
    ASSERT_EQ(played.status, 0) << played.err;

    const std::vector<int> knee = TargetsSent("legs", 3);
    const std::vector<int> reversed = TargetsSent("legs", 4);
    const std::vector<int> elbow = TargetsSent("arms", 1);
    // Two frames sent as they stand would give two targets. More than three shows that steps
    // between them were sent. It is an ASSERT because front and back need a list that is not
    // empty.
    ASSERT_GT(knee.size(), 3u);
    EXPECT_EQ(knee.front(), 7500);
    EXPECT_EQ(knee.back(), 7500 - k30);
    // Read from back to front the targets must rise, which means the knee went down from 7500 to
    // 6611 without turning back.
    EXPECT_TRUE(Rising({knee.rbegin(), knee.rend()}));
    // -30° on the reversed joint becomes 7500 + 889 = 8389.
    EXPECT_EQ(reversed.back(), 7500 + k30);
    EXPECT_TRUE(Rising(reversed));
    EXPECT_EQ(elbow.front(), 7500);
    EXPECT_EQ(elbow.back(), 7500 + k30);
    EXPECT_TRUE(Rising(elbow));
    const json report = JsonLines(played.out).back();
    EXPECT_EQ(report["lines"].size(), 2u);
    // The last target is a whole unit, so the angle reported is 889 × 0.03375 = 30.004° and not
    // exactly 30. The tolerance is smaller than one unit.
    EXPECT_NEAR(report["last_sent_deg"]["left_elbow"].get<double>(), 30.0, 0.02);
}

TEST_F(RobotCli, AJointMotionIsRefusedWithoutItsRobotAndNothingIsSent)
{
    StartBipedInPlace();
    const std::string robot = RobotFile();
    // Replaces each match, since a joint's name stands in both frames. The search goes on behind
    // the inserted text; starting over from the front would never end if the replacement contained
    // the text looked for.
    auto kneel = [](const std::string& from, const std::string& to) {
        std::string text = kKneel;
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        std::string motion;
        bool withRobot;
        std::string words;
    };
    // A motion in joint angles needs --robot, the robot it names, and joints that robot has. A
    // motion by servo IDs fits neither way: with --robot its IDs name no joints, and without it
    // the --line options that RunRobot adds have no robot to belong to.
    const Case cases[] = {
            {kKneel, false, "--robot"},
            {kneel("\"robot\": \"biped\"", "\"robot\": \"quad\""), true, "quad"},
            {kneel("left_elbow", "tail"), true, "tail"},
            {R"({"torvane_motion": 1, "rate": 1250000, "frames": [{"duration_ms": 100, "positions": {"3": 7500}}]})",
             true, "servo IDs"},
            {R"({"torvane_motion": 1, "rate": 1250000, "frames": [{"duration_ms": 100, "positions": {"3": 7500}}]})",
             false, "--line"},
    };
    for (const Case& c : cases) {
        // Traces are cleared for each case, so an act is charged to the motion that caused it.
        ClearTraces();
        std::vector<std::string> args{"motion", "play", Write("refused.json", c.motion)};
        if (c.withRobot)
            args.insert(args.end(), {"--robot", robot});
        const Finished run = RunRobot(args);
        EXPECT_EQ(run.status, 2) << c.words << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.words)) << run.err;
        EXPECT_TRUE(NothingActed()) << c.words;
    }
}

TEST_F(RobotCli, RecordedJointAnglesPlayBackAsRecorded)
{
    // Three different positions away from 7500, so a joint recorded from the wrong servo or left
    // at its zero would show.
    StartBiped({RobotServo(3, kLegs, 7000), RobotServo(4, kLegs, 8100)}, {RobotServo(1, kArms, 7900)});
    const std::string robot = RobotFile();
    const std::string motion = Path("taught.json").string();
    const Finished recorded = RunRobot({"motion", "record", motion, "--robot", robot, "--joints",
                                        "left_knee,right_knee,left_elbow", "--name", "crouch", "--json"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const json angles = JsonLines(recorded.out).back()["positions_deg"];
    // The expected angles are -500 × 0.03375 = -16.875° for left_knee and, with the sign turned,
    // -20.25° for right_knee.
    EXPECT_NEAR(angles["left_knee"].get<double>(), (7000 - 7500) * 0.03375, 0.5);
    EXPECT_NEAR(angles["right_knee"].get<double>(), -(8100 - 7500) * 0.03375, 0.5);

    // Run without the robot's options: showing a motion needs the file alone.
    const Finished shown = RunTorvane({"motion", "show", motion});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(Contains(shown.out, "left_elbow")) << shown.out;
    EXPECT_TRUE(Contains(shown.out, "crouch")) << shown.out;

    // Leaves only the playback in the traces, so the targets read below cannot come from the
    // recording.
    ClearTraces();
    const Finished played = RunRobot({"motion", "play", motion, "--robot", robot});
    ASSERT_EQ(played.status, 0) << played.err;
    const std::map<std::pair<std::string, int>, int> where = {
            {{"legs", 3}, 7000}, {{"legs", 4}, 8100}, {{"arms", 1}, 7900}};
    for (const auto& [servo, position] : where) {
        const std::vector<int> targets = TargetsSent(servo.first, servo.second);
        // An ASSERT, because back() on an empty list is undefined.
        ASSERT_FALSE(targets.empty()) << servo.first << " " << servo.second;
        // 20 units are about 0.7°, room for the error of reading the position and for rounding to
        // degrees and back.
        EXPECT_NEAR(targets.back(), position, 20) << servo.first << " " << servo.second;
    }
}

TEST_F(RobotCli, ShowGivesAJointMotionsFramesInDegreesWithNamesEscaped)
{
    const std::string motion = Write("shown.json", R"({"torvane_motion": 1, "robot": "bi\u001b[2Jped", "frames": [
  {"name": "st\u001b[31mand", "duration_ms": 60, "positions_deg": {"left_knee": -12.5, "left_elbow": 30}}]})");
    const Finished text = RunTorvane({"motion", "show", motion});
    ASSERT_EQ(text.status, 0) << text.err;
    // Printed raw, the names could clear the terminal or change its colours, so no escape byte may
    // reach the text output.
    EXPECT_FALSE(Contains(text.out, "\x1b")) << text.out;
    EXPECT_TRUE(Contains(text.out, "left_knee")) << text.out;
    EXPECT_TRUE(Contains(text.out, "-12.5°")) << text.out;
    const Finished json = RunTorvane({"motion", "show", motion, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // The type is spelled out in full because the variable json above hides the alias of that
    // name.
    const nlohmann::json frame = JsonLines(json.out).front();
    EXPECT_EQ(frame["positions_deg"]["left_elbow"], 30);
    // The JSON output keeps the name unchanged: once parsed, it holds the escape byte again.
    EXPECT_EQ(frame["name"], "st\x1b[31mand");
}

}  // namespace
}  // namespace torvane::cli::testing
