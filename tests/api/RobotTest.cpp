// A torvane::Robot of two virtual lines through the public header: opened
// (and refused), checked, its joints told, posed and moved in degrees and
// radians, each refusal sending nothing, each failure naming the joint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ApiFixture.h"
#include "RobotFixture.h"

namespace torvane::test {
namespace {

using namespace std::chrono_literals;
using RobotApi = RobotOnSims;

// left_knee calibrated about 7000 within 4800..10100.
const std::string kCalibration = R"({"torvane_calibration": 1, "joints": {
  "left_knee": {"zero": 7000, "low": 4800, "high": 10100, "when": "2024-05-01T10:00:00Z",
                "robot": "biped", "line": "legs", "id": 3, "rate": 1250000},
  "left_elbow": {"zero": 7600, "low": 4000, "high": 11000, "when": "2024-05-01T10:00:00Z",
                 "robot": "quad", "line": "arms", "id": 1, "rate": 625000}}}
)";

// Gives kBiped with one piece swapped, so that a test can spoil a single field and leave the rest
// of the file valid. Only the first occurrence of from is replaced. When from does not occur,
// find() gives npos and replace() throws std::out_of_range, so a case that no longer matches the
// fixture's text fails loudly instead of testing an unspoilt file.
std::string Changed(const std::string& from, const std::string& to)
{
    std::string text = kBiped;
    return text.replace(text.find(from), from.size(), to);
}

// The calibration file holds an entry for left_knee made on this robot and one for left_elbow made
// on the robot "quad". The first has to be used and the second passed over, so an entry counts
// only when it belongs to the robot that is opened.
TEST_F(RobotApi, ARobotOfTwoLinesOpensOnItsPortsForTheRunAndIsCheckedInPlace)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    Write("biped.calibration.json", kCalibration);
    torvane::Robot robot = Open();
    EXPECT_EQ(robot.name(), "biped");
    const std::vector<torvane::RobotLineInfo> lines = robot.Lines();
    // ASSERT and not EXPECT, because the indexing below would read past the end of a shorter
    // vector.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "legs");
    EXPECT_EQ(lines[0].port, Sim("legs").PortName());
    EXPECT_EQ(lines[0].rate, kLegs);

    const std::vector<torvane::JointInfo> joints = robot.Joints();
    ASSERT_EQ(joints.size(), 3u);
    EXPECT_EQ(joints[0].name, "left_knee");
    EXPECT_EQ(joints[0].port, Sim("legs").PortName());
    EXPECT_TRUE(joints[0].calibrated);
    EXPECT_EQ(joints[0].zero, 7000);
    // The calibrated range -74.25..104.2875 narrowed by limits_deg -90..10.
    ASSERT_TRUE(joints[0].range);
    // The low end is the calibrated one, (4800 - 7000) * 135 / 4000 = -74.25 degrees, since it
    // lies inside the limit of -90. The high end is the limit of 10, which lies inside the
    // calibrated range.
    EXPECT_DOUBLE_EQ(joints[0].range->low, -74.25);
    EXPECT_DOUBLE_EQ(joints[0].range->high, 10);
    EXPECT_TRUE(joints[1].reverse);
    EXPECT_FALSE(joints[1].calibrated);
    EXPECT_FALSE(joints[1].range) << "only the servo tells an uncalibrated joint's range";
    EXPECT_FALSE(joints[2].calibrated) << "calibrated for another robot";
    // 7500 is the zero of a joint without a calibration. The file's 7600 would show here if the
    // entry of the other robot were taken.
    EXPECT_EQ(joints[2].zero, 7500);

    // Drops whatever opening the robot left in the traces, so that NothingActed() judges the check
    // alone.
    ClearTraces();
    const torvane::RobotCheck check = robot.Check();
    EXPECT_TRUE(check.AllInPlace());
    EXPECT_EQ(check.ExitStatus(), 0);
    ASSERT_EQ(check.joints.size(), 3u);
    for (const torvane::JointCheck& joint : check.joints)
        EXPECT_EQ(joint.state, torvane::JointState::InPlace) << joint.joint;
    EXPECT_EQ(check.joints[2].port, Sim("arms").PortName());
    EXPECT_EQ(check.lines[0].found, (std::vector<torvane::ServoAddress>{{3, kLegs}, {4, kLegs}}));
    EXPECT_TRUE(check.lines[1].notJoints.empty());
    EXPECT_TRUE(NothingActed()) << "a check only reads";
}

// Each joint meets a different case: ID 3 answers at its joint's rate and at 115200 too, ID 4 is
// absent, and ID 1 is as it should be. ID 7 belongs to no joint, so it has to be told under its
// line and not under a joint.
TEST_F(RobotApi, TheCheckFindsAMissingJointAServoThatIsNoJointAndOneInTheWay)
{
    StartBiped({Servo(3, kLegs), Servo(3, 115200)}, {Servo(1, kArms), Servo(7, kArms)});
    torvane::Robot robot = Open();
    const torvane::RobotCheck check = robot.Check();
    EXPECT_FALSE(check.AllInPlace());
    EXPECT_EQ(check.ExitStatus(), 1);
    ASSERT_EQ(check.joints.size(), 3u);
    // InTheWay and not InPlace, although a servo answers at the right ID and rate: the second one
    // with the same ID decides the state.
    EXPECT_EQ(check.joints[0].state, torvane::JointState::InTheWay);
    EXPECT_EQ(check.joints[0].sameIdElsewhere, (std::vector<torvane::ServoAddress>{{3, 115200}}));
    EXPECT_EQ(check.joints[1].state, torvane::JointState::Missing);
    EXPECT_STREQ(torvane::JointStateName(check.joints[1].state), "missing");
    EXPECT_EQ(check.joints[2].state, torvane::JointState::InPlace);
    EXPECT_EQ(check.lines[1].notJoints, (std::vector<torvane::ServoAddress>{{7, kArms}}));
    // A missing joint does not make its line a failed one; servo 3 still answered there.
    EXPECT_FALSE(check.lines[0].failure);
}

TEST_F(RobotApi, ALineGoneIsAFailedLineOfTheCheck)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    // Unplugged after Open(), so that the opening succeeds and it is Check() that meets the fault.
    Sim("arms").SetFault(torvane::sim::Fault::Unplug);
    const torvane::RobotCheck check = robot.Check();
    EXPECT_EQ(check.ExitStatus(), 3);
    ASSERT_TRUE(check.lines[1].failure);
    EXPECT_EQ(check.lines[1].failure->kind, torvane::ErrorKind::PortError);
    EXPECT_EQ(check.lines[1].failure->line, "arms");
    // NotChecked rather than Missing: with the line gone, nothing can be said about servo 1.
    EXPECT_EQ(check.joints[2].state, torvane::JointState::NotChecked);
    EXPECT_EQ(check.joints[0].state, torvane::JointState::InPlace) << "the other line is told";
}

TEST_F(RobotApi, TwoLinesNamingOneAdapterOrALineTheRobotLacksAreRefused)
{
    StartLine("legs", {Servo(3, kLegs), Servo(4, kLegs)});
    Write("biped.yaml", kBiped);
    // Tries to open the robot on the given ports and hands back the error. The Robot is a
    // temporary, so even an opening that wrongly succeeded would hold no port into the next case.
    const auto refused = [&](std::map<std::string, std::string> ports) {
        return Failure([&] { torvane::Robot(RobotPath(), {ports, Ports(), 50ms}); });
    };
    // Its COMn link and its /dev/pts/N name one adapter.
    const auto same = refused({{"legs", Sim("legs").PortName()}, {"arms", Sim("legs").DevicePath()}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->kind(), torvane::ErrorKind::PortError);
    EXPECT_EQ(same->status(), "same-adapter");
    // The error names arms although a std::map puts arms before legs. That fits the order of
    // Lines(), where legs comes first and arms is the line that finds the adapter taken.
    EXPECT_EQ(same->line(), "arms");
    EXPECT_NE(same->problem().find("name one adapter"), std::string::npos) << same->problem();

    const auto unknown = refused({{"legs", Sim("legs").PortName()}, {"tail", "COM7"}});
    ASSERT_TRUE(unknown);
    // InvalidValue and not PortError: the name tail is the mistake, whatever stands on COM7.
    EXPECT_EQ(unknown->kind(), torvane::ErrorKind::InvalidValue);
    EXPECT_EQ(unknown->line(), "tail");

    const auto missing = refused({{"legs", Sim("legs").PortName()}, {"arms", "COM250"}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), torvane::ErrorKind::PortError);
    EXPECT_EQ(missing->line(), "arms");
    EXPECT_EQ(missing->port(), "COM250");
    EXPECT_EQ(missing->hint(), torvane::Hint::LinePort);
    // The expected text is C++ that a caller can write into the options, with the name of the
    // failing line filled in.
    EXPECT_NE(std::string(missing->what()).find("{.ports = {{\"arms\", ...}}}"), std::string::npos) << missing->what();
    EXPECT_EQ(torvane::ExitStatusOf(missing->kind()), 3);
}

TEST_F(RobotApi, ABadRobotOrCalibrationFileIsRefusedNamingTheFileAndTheField)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    struct Case {
        std::string robot;
        // Empty means that the case runs without a calibration file.
        std::string calibration;
        std::string file;
        // Dotted path of the key, which has to come back from field() and also stand in the
        // message.
        std::string field;
    };
    // Each row spoils one field: an ID in quotes, a reverse of yes instead of true, a line the
    // file does not have, a misspelt key, and a calibrated zero of 20000. The first four bring no
    // calibration and the last keeps the good robot file, so one file alone can be to blame.
    const Case cases[] = {
            {Changed("id: 3,", "id: \"3\","), "", "biped.yaml", "joints.left_knee.id"},
            {Changed("reverse: true", "reverse: yes"), "", "biped.yaml", "joints.right_knee.reverse"},
            {Changed("{line: arms, id: 1}", "{line: feet, id: 1}"), "", "biped.yaml", "joints.left_elbow.line"},
            {Changed("limits_deg:", "limit_deg:"), "", "biped.yaml", "joints.left_knee.limit_deg"},
            {kBiped, R"({"torvane_calibration": 1, "joints": {"left_knee": {"zero": 20000}}})",
             "biped.calibration.json", "joints.left_knee.zero"},
    };
    for (const Case& c : cases) {
        Write("biped.yaml", c.robot);
        // Takes away the file of an earlier case, which could otherwise cause the refusal.
        // remove() just returns false when there is none.
        std::filesystem::remove(CalibrationPath());
        if (!c.calibration.empty())
            Write("biped.calibration.json", c.calibration);
        ClearTraces();
        const auto error = Failure([&] { torvane::Robot(RobotPath(), Options()); });
        ASSERT_TRUE(error) << c.field;
        EXPECT_EQ(error->kind(), torvane::ErrorKind::FileError) << c.field;
        EXPECT_EQ(error->field(), c.field);
        // The error may give a longer path; comparing its last part keeps the test independent of
        // the directory.
        EXPECT_EQ(std::filesystem::path(error->file()).filename(), c.file) << c.field;
        EXPECT_NE(error->problem().find(c.field), std::string::npos) << error->problem();
        EXPECT_TRUE(Sim("legs").Trace().empty() && Sim("arms").Trace().empty()) << "refused before any port";
    }
}

TEST_F(RobotApi, AMoveHonoursReverseZeroAndLimitsAndSendsNothingWhenATargetIsRefused)
{
    torvane::sim::ServoConfig elbow = Servo(1, kArms);
    // Lowers the elbow's forward limiter in the servo's own block, before the line starts. The 60
    // degrees refused below come to about 7500 + 60 * 29.63 = 9278, past 9000. The calibration
    // entry for this joint belongs to another robot, so the limit must come from the servo.
    torvane::sim::WriteDigits(elbow.block, torvane::sim::kForwardLimitAt, 4, 9000);
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {elbow});
    Write("biped.calibration.json", kCalibration);
    torvane::Robot robot = Open();
    ClearTraces();

    // left_knee about its calibrated zero 7000, right_knee reversed, left_elbow as it is.
    robot.Move({{"left_knee", -30}, {"right_knee", 20}, {"left_elbow", 10}});
    // With 4000 units to 135 degrees, a degree is about 29.63 units. left_knee goes to 7000 - 30 *
    // 29.63 = 6111, and right_knee, being reversed, to 7500 - 20 * 29.63 = 6907.
    EXPECT_EQ(Acts("legs"), (std::vector<std::string>{"position ID 3 target 6111", "position ID 4 target 6907"}));
    // 7500 + 10 * 29.63 = 7796; with the other robot's zero of 7600 it would be 7896.
    EXPECT_EQ(Acts("arms"), (std::vector<std::string>{"position ID 1 target 7796"}));
    ClearTraces();
    // pi / 9 is 20 degrees, hence the same 6907 as above. The speed has to be written before the
    // target, or the servo would set off at its old speed.
    robot.MoveRadians({{"right_knee", std::numbers::pi / 9}}, {.speed = 40});
    EXPECT_EQ(Acts("legs"), (std::vector<std::string>{"write speed ID 4 value 40", "position ID 4 target 6907"}));

    struct Case {
        torvane::JointAngles targets;
        torvane::JointMoveOptions options;
        torvane::ErrorKind kind;
        // Words that only the intended check puts in the message, so a refusal for another reason
        // does not pass.
        std::string words;
    };
    // right_knee at 5 is a good target in each row, so a robot that sent while still checking
    // would move it and fail NothingActed(). left_knee at 20 breaks limits_deg, while -90 just
    // meets them and falls below the calibrated -74.25. NaN compares false with both bounds, so a
    // plain test for too short or too long would let it through. The last row shows that a glide
    // refuses its end before its first step.
    const Case refused[] = {
            {{{"right_knee", 5}, {"left_knee", 20}}, {}, torvane::ErrorKind::InvalidValue, "outside its limits_deg"},
            {{{"right_knee", 5}, {"left_knee", -90}}, {}, torvane::ErrorKind::InvalidValue, "calibrated range"},
            {{{"right_knee", 5}, {"left_elbow", 60}}, {}, torvane::ErrorKind::InvalidValue, "limiter range"},
            {{{"right_knee", 5}, {"tail", 0}}, {}, torvane::ErrorKind::InvalidValue, "no joint \"tail\""},
            {{{"right_knee", 5}}, {.speed = 128}, torvane::ErrorKind::InvalidValue, "0..127"},
            {{{"right_knee", 5}}, {.duration = 0ms}, torvane::ErrorKind::InvalidValue, "1 ms .. 1 h"},
            {{{"right_knee", 5}},
             {.duration = std::chrono::duration<double>(std::nan(""))},
             torvane::ErrorKind::InvalidValue,
             "1 ms .. 1 h"},
            {{{"right_knee", 5}, {"left_knee", 20}},
             {.duration = 200ms},
             torvane::ErrorKind::InvalidValue,
             "outside its limits_deg"},
    };
    for (const Case& c : refused) {
        ClearTraces();
        const auto error = Failure([&] { robot.Move(c.targets, c.options); });
        ASSERT_TRUE(error) << c.words;
        EXPECT_EQ(error->kind(), c.kind) << error->what();
        EXPECT_NE(error->problem().find(c.words), std::string::npos) << error->problem();
        EXPECT_NE(std::string(error->what()).find("nothing was sent"), std::string::npos) << error->what();
        EXPECT_TRUE(NothingActed()) << c.words;
    }
}

TEST_F(RobotApi, AMoveWithADurationGlidesFromTheLastTargetSentAndAJointLetGoGoesStraight)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    // Gives right_knee a last target, 6907, for the glide to start from. left_elbow deliberately
    // gets none.
    robot.Move({{"right_knee", 20}});
    ClearTraces();
    robot.Move({{"right_knee", 0}, {"left_elbow", 10}}, {.duration = 0.3s});
    const std::vector<int> knee = TargetsSent("legs", 4);
    // Several targets show that the way was divided into steps; a move without a duration sends a
    // single one.
    ASSERT_GE(knee.size(), 5u);
    EXPECT_EQ(knee.front(), 6907) << "from the last target sent";
    EXPECT_EQ(knee.back(), 7500);
    // The knee must not turn back on its way up. Equal neighbours pass, so a target may be sent
    // twice.
    EXPECT_TRUE(std::is_sorted(knee.begin(), knee.end()));
    const std::vector<int> elbow = TargetsSent("arms", 1);
    // all_of() is true for an empty list, so the test first makes sure that something was sent.
    ASSERT_FALSE(elbow.empty());
    EXPECT_TRUE(std::all_of(elbow.begin(), elbow.end(), [](int target) { return target == 7796; }))
            << "no target sent before: straight there";

    // Let go, the knee has no last target: it goes straight as well.
    robot.Pose({.free = true, .joints = {"right_knee"}});
    ClearTraces();
    robot.Move({{"right_knee", 20}}, {.duration = 100ms});
    const std::vector<int> straight = TargetsSent("legs", 4);
    ASSERT_FALSE(straight.empty());
    // The last target before the release was 7500. Had it been kept, the glide would have started
    // there instead of sending 6907 from the first.
    EXPECT_TRUE(std::all_of(straight.begin(), straight.end(), [](int target) { return target == 6907; }));
}

TEST_F(RobotApi, ThePoseIsReadInDegreesOnlyWhenFreeingIsAskedFor)
{
    StartBiped({Servo(3, kLegs, 8300), Servo(4, kLegs, 8300)}, {Servo(1, kArms, 6700)});
    Write("biped.calibration.json", kCalibration);
    torvane::Robot robot = Open();
    ClearTraces();

    // Reading a position takes a free request, as the acts below show, and that lets the joint go.
    // The caller therefore has to agree to it, and a plain Pose() is refused before a byte is
    // sent.
    const auto unasked = Failure([&] { robot.Pose(); });
    ASSERT_TRUE(unasked);
    EXPECT_EQ(unasked->kind(), torvane::ErrorKind::InvalidValue);
    EXPECT_EQ(unasked->hint(), torvane::Hint::AskToFree);
    EXPECT_NE(std::string(unasked->what()).find("{.free = true}"), std::string::npos) << unasked->what();
    EXPECT_TRUE(Sim("legs").Trace().empty() && Sim("arms").Trace().empty());

    const torvane::JointAngles pose = robot.Pose({.free = true, .joints = {"right_knee", "left_knee"}});
    // A unit is 135 / 4000 = 0.03375 degrees. left_knee stands at (8300 - 7000) * 0.03375 =
    // 43.875; right_knee, reversed about 7500, at -(8300 - 7500) * 0.03375 = -27.
    EXPECT_EQ(pose, (torvane::JointAngles{{"left_knee", 43.875}, {"right_knee", -27}}));
    // ID 3 is asked before ID 4 although right_knee, which is ID 4, is named first: the requests
    // do not follow the order of .joints.
    EXPECT_EQ(Acts("legs"), (std::vector<std::string>{"free request ID 3", "free request ID 4"}));
    EXPECT_TRUE(Acts("arms").empty());
    const torvane::JointAngles radians = robot.PoseRadians({.free = true, .joints = {"left_elbow"}});
    // The doubles are compared exactly, so a conversion that rounds differently from -27 * pi /
    // 180 can fail here. The -27 comes from 6700, 800 units below 7500.
    EXPECT_EQ(radians, (torvane::JointAngles{{"left_elbow", -27 * std::numbers::pi / 180}}));
}

TEST_F(RobotApi, AJointThatDoesNotAnswerIsNamedWithItsLineAndPort)
{
    // Servo 4 is left out while servo 3 answers, so the good joint of the move could be sent off
    // before the silent one is noticed.
    StartBiped({Servo(3, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    ClearTraces();
    const auto error = Failure([&] { robot.Move({{"left_knee", 0}, {"right_knee", 0}}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), torvane::ErrorKind::NoAnswer);
    EXPECT_EQ(error->joint(), "right_knee");
    EXPECT_EQ(error->line(), "legs");
    EXPECT_EQ(error->port(), Sim("legs").PortName());
    EXPECT_EQ(error->id(), 4);
    EXPECT_EQ(error->hint(), torvane::Hint::CheckRobot);
    // rfind() from position 0 can match only at the start, which makes this a test of the prefix.
    // The text stops before the port name, as that is known only at run time.
    EXPECT_EQ(std::string(error->what()).rfind("right_knee (line legs): servo 4 at 1250000 bit/s on ", 0), 0u)
            << error->what();
    EXPECT_TRUE(NothingActed()) << "the blocks are read before any target goes out";
}

TEST_F(RobotApi, AClosedOrMovedRobotRefusesEveryCallAndLetsThePortsGo)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    // The ports pass to moved, and the object left behind counts as closed: its calls throw the
    // same kind of error as after Close().
    torvane::Robot moved = std::move(robot);
    EXPECT_TRUE(robot.closed());
    const auto fromMoved = Failure([&] { robot.Check(); });
    ASSERT_TRUE(fromMoved);
    EXPECT_EQ(fromMoved->status(), "port-closed");
    moved.Close();
    // Closing a second time must do nothing, so callers need not keep track of whether they have
    // closed.
    moved.Close();
    EXPECT_TRUE(moved.closed());
    const auto closed = Failure([&] { moved.Move({{"left_knee", 0}}); });
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->kind(), torvane::ErrorKind::PortError);
    // The ports are free again.
    torvane::Robot again(RobotPath(), Options());
    EXPECT_EQ(again.Check().ExitStatus(), 0);
}

}  // namespace

}  // namespace torvane::test
