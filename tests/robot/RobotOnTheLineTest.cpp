// A robot on virtual servos, one virtual line per robot line, each on a real
// pseudo-terminal in a private port-map directory: opening the lines, the
// check, the pose and moves, with the virtual servos' traces showing what
// reached the servos.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "RobotSims.h"
#include "robot/CalibrationStore.h"
#include "robot/JointMove.h"
#include "robot/Pose.h"
#include "robot/Robot.h"
#include "robot/RobotCheck.h"
#include "robot/RobotLines.h"
#include "servo/PosixPort.h"
#include "servo/RateTable.h"
#include "sim/ServoBlock.h"

namespace torvane::robot {
namespace {

using RobotOnTheLine = test::RobotOnSims;
using test::Acts;
using test::kBiped;
using test::ServoAt;

TEST_F(RobotOnTheLine, ARobotOfTwoLinesIsCheckedInPlace)
{
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {ServoAt(1, 625000)});
    const Robot robot = Biped();
    RobotLines lines = OpenOnSims(robot);
    ASSERT_EQ(lines.All().size(), 2u);
    // The opened lines stand in the robot file's order, legs before arms, so a swapped pair of
    // ports would show here.
    EXPECT_EQ(lines.All()[0].opened->PortName(), Sim("legs").PortName());
    EXPECT_EQ(lines.All()[1].opened->PortName(), Sim("arms").PortName());

    const RobotCheck check = CheckRobot(robot, lines);
    EXPECT_TRUE(check.AllInPlace());
    ASSERT_EQ(check.joints.size(), 3u);
    for (const JointCheck& joint : check.joints)
        EXPECT_EQ(joint.state, JointState::InPlace) << joint.joint;
    EXPECT_EQ(check.joints[2].joint, "left_elbow");
    EXPECT_EQ(check.joints[2].servo.bitRate, 625000);
    for (const LineSurvey& line : check.lines)
        EXPECT_TRUE(line.notJoints.empty()) << line.line;
    // The check does talk to the servos, but by reads alone: no target, setting or free request
    // may be in the traces.
    EXPECT_TRUE(AllActs().empty());
    // Each line is left at its own rate.
    EXPECT_EQ(lines.All()[0].opened->Port().BitRate(), 1250000);
    // The check looks for servos at other rates too, as the next test's find at 115200 shows, so
    // it has to put the rate back. Otherwise later requests would go out at a rate the joints'
    // servos do not listen to.
    EXPECT_EQ(lines.All()[1].opened->Port().BitRate(), 625000);
}

TEST_F(RobotOnTheLine, TheCheckFindsAMissingJointAServoThatIsNoJointAndOneInTheWay)
{
    // Servo 3 twice on the legs' line, at their rate and at another; servo 7
    // belongs to no joint; right_knee (4) is not there.
    StartBiped({ServoAt(3, 1250000), ServoAt(3, 115200), ServoAt(7, 1250000)}, {ServoAt(1, 625000)});
    const Robot robot = Biped();
    RobotLines lines = OpenOnSims(robot);
    const RobotCheck check = CheckRobot(robot, lines);
    EXPECT_FALSE(check.AllInPlace());
    // A missing joint is a finding about the robot, not a failure of its line.
    EXPECT_FALSE(check.LineFailed());
    ASSERT_EQ(check.joints.size(), 3u);
    // Servo 3 does answer at the legs' own rate, yet its joint is not counted as in place, because
    // the same ID also answers at 115200.
    EXPECT_EQ(check.joints[0].state, JointState::InTheWay);
    ASSERT_EQ(check.joints[0].sameIdElsewhere.size(), 1u);
    EXPECT_EQ(check.joints[0].sameIdElsewhere[0].id, 3);
    EXPECT_EQ(check.joints[0].sameIdElsewhere[0].bitRate, 115200);
    EXPECT_EQ(check.joints[1].state, JointState::Missing);
    // Silence, as opposed to an answer that came back damaged.
    EXPECT_FALSE(check.joints[1].badAnswer);
    EXPECT_EQ(check.joints[2].state, JointState::InPlace);
    // A servo is a joint's by ID and rate together. So the 3 at 115200 is listed here as well as
    // under left_knee, while the 3 at 1250000 is not.
    ASSERT_EQ(check.lines[0].notJoints.size(), 2u);
    EXPECT_EQ(check.lines[0].notJoints[0].id, 3);
    EXPECT_EQ(check.lines[0].notJoints[0].bitRate, 115200);
    EXPECT_EQ(check.lines[0].notJoints[1].id, 7);
    EXPECT_EQ(check.lines[0].notJoints[1].bitRate, 1250000);
    EXPECT_TRUE(check.lines[1].notJoints.empty());
    EXPECT_TRUE(AllActs().empty());
}

TEST_F(RobotOnTheLine, TwoLinesNamingOneAdapterAreRefused)
{
    // One virtual line is enough, as both robot lines are pointed at it.
    sim::ServoLine& legs = StartLine("legs", {ServoAt(3, 1250000)});
    const Robot robot = Biped();
    struct Case {
        std::string legsPort;
        std::string armsPort;
    };
    // The port name and the device path are two spellings of one adapter, so comparing the given
    // texts alone would miss the first two cases.
    const Case cases[] = {
            {legs.PortName(), legs.DevicePath()},
            {legs.DevicePath(), legs.PortName()},
            {legs.PortName(), legs.PortName()},
    };
    for (const Case& c : cases) {
        const LinesOpening opening = Open(robot, {{"legs", c.legsPort}, {"arms", c.armsPort}});
        EXPECT_FALSE(opening.ok());
        EXPECT_EQ(opening.problem, LinesProblem::SameAdapter) << opening.message;
        // The later line of the robot file is the one refused and the earlier the one it clashes
        // with, whichever spelling either was given.
        EXPECT_EQ(opening.line, "arms");
        EXPECT_EQ(opening.otherLine, "legs");
        EXPECT_EQ(opening.message, "lines legs (" + c.legsPort + ") and arms (" + c.armsPort +
                                           ") name one adapter: give each line a port of its own");
    }
    // A port another program holds is busy, not a second name of ours.
    StartLine("arms", {ServoAt(1, 625000)});
    // Stays open to the end of the test, so Open finds the arms' port in use.
    servo::PosixPort holder;
    ASSERT_TRUE(holder.Open(Sim("arms").PortName(), 115200, Ports()).ok());
    const LinesOpening busy = Open(robot, OnSims());
    // The two lines name different ports this time, so a port in use counts as a failed opening,
    // with the system's own error kept beside it.
    EXPECT_EQ(busy.problem, LinesProblem::OpenFailed) << busy.message;
    EXPECT_EQ(busy.line, "arms");
    EXPECT_EQ(busy.systemError, EBUSY);
    EXPECT_EQ(busy.message.rfind("line arms: cannot open " + Sim("arms").PortName(), 0), 0u) << busy.message;
}

TEST_F(RobotOnTheLine, ALineThatCannotBeOpenedOrGivesNoEchoIsAPortFailureNamingIt)
{
    StartLine("legs", {ServoAt(3, 1250000)});
    // The last argument makes this a line that gives no echo back.
    StartLine("arms", {ServoAt(1, 625000)}, true);
    const Robot robot = Biped();
    struct Case {
        PortOverrides ports;
        LinesProblem problem;
        std::string line;
        std::string message;
    };
    // The cases fail at later and later steps: an unknown line, a bad port name, a port that does
    // not open after the legs' did, and an open port without echo. In the second, the length 14
    // counts COM9, the NUL and /dev/null. Without it the string would end at the NUL as plain
    // COM9, and the case would no longer test a name with more behind it.
    const Case cases[] = {
            {{{"feet", "COM7"}},
             LinesProblem::BadOverride,
             "feet",
             "the robot has no line \"feet\" to put on COM7 (its lines: legs, arms)"},
            {{{"legs", std::string("COM9\0/dev/null", 14)}},
             LinesProblem::BadOverride,
             "legs",
             "line legs: a port is named like COM9"},
            {{{"legs", Sim("legs").PortName()}, {"arms", "COM99"}},
             LinesProblem::OpenFailed,
             "arms",
             "line arms: cannot open COM99: no such port"},
            {OnSims(), LinesProblem::NoEcho, "arms",
             "line arms (" + Sim("arms").PortName() + ") at 625000 bit/s: no echo came back"},
    };
    for (const Case& c : cases) {
        const LinesOpening opening = Open(robot, c.ports);
        EXPECT_FALSE(opening.ok());
        EXPECT_EQ(opening.problem, c.problem) << opening.message;
        EXPECT_EQ(opening.line, c.line);
        EXPECT_EQ(opening.message.rfind(c.message, 0), 0u) << opening.message;
        // Whatever opened before the failure was let go.
        servo::PosixPort after;
        // A port still held from the failed opening would be busy here. `after` is declared inside
        // the loop, so it does not last into the next case, which needs the same port.
        EXPECT_TRUE(after.Open(Sim("legs").PortName(), 115200, Ports()).ok()) << opening.message;
    }
    // The opening carries the servo layer's status beside its own kind of problem.
    EXPECT_EQ(Open(robot, OnSims()).status, servo::Status::NoEcho);
}

TEST_F(RobotOnTheLine, AMoveHonoursReverseZeroAndLimitsAndSendsNothingWhenATargetIsRefused)
{
    sim::ServoConfig elbow = ServoAt(1, 625000);
    // An upper limiter of 9000 lets the elbow's 10 degrees (7796) through and stops its 60 degrees
    // (9278) further down.
    sim::WriteDigits(elbow.block, sim::kForwardLimitAt, 4, 9000);
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {elbow});
    std::ofstream(RobotPath()) << kBiped;
    // Saved before LoadRobot, so that the robot is loaded with its calibration. The lock is a
    // temporary and is gone at the end of the statement. The entry holds the zero 7000, the range
    // 4800..10100 and the servo it belongs to: line legs, ID 3, 1250000 bit/s.
    CalibrationLock(LoadRobotFile(RobotPath()))
            .Save({{"left_knee", {7000, 4800, 10100, "2024-05-01T10:00:00Z", {"biped", "legs", 3, 1250000}}}});
    const Robot robot = LoadRobot(RobotPath());
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();

    // left_knee about its calibrated zero 7000, right_knee reversed, left_elbow as it is.
    const MoveReport report = MoveJoints(robot, lines, {{"left_knee", -30}, {"right_knee", 20}, {"left_elbow", 10}});
    // At 0.03375 degrees a step, 30 degrees are 889 steps: 7000 - 889 = 6111 from the calibrated
    // zero. The 20 degrees of right_knee are 593 steps, taken off 7500 because it is reversed:
    // 6907. The elbow's 10 degrees are 296 steps: 7796.
    ASSERT_TRUE(report.ok()) << report.refusal.value_or("");
    EXPECT_EQ(Acts(Sim("legs")), (std::vector<std::string>{"position ID 3 target 6111", "position ID 4 target 6907"}));
    EXPECT_EQ(Acts(Sim("arms")), (std::vector<std::string>{"position ID 1 target 7796"}));
    ASSERT_EQ(report.moved.size(), 3u);
    EXPECT_EQ(report.moved[0].joint, "left_knee");
    EXPECT_EQ(report.moved[0].target, 6111);
    // The position the servo gave, still the 7500 it started from, not the target it was sent.
    EXPECT_EQ(report.moved[0].reported, 7500);

    struct Case {
        JointTargets targets;
        std::string refusal;
    };
    // A good target for right_knee comes first in each case, so sending while still checking would
    // show up as an act. For left_knee, -90 degrees passes limits_deg, whose ends are included,
    // but lands at 7000 - 2667 = 4333, below the calibrated 4800. The elbow's 60 degrees give 7500
    // + 1778 = 9278, which its servo's limiter stops.
    const Case refused[] = {
            {{{"right_knee", 5}, {"left_knee", 20}}, "left_knee to 20 degrees: outside its limits_deg -90..10 degrees"},
            {{{"right_knee", 5}, {"left_knee", -90}},
             "left_knee to -90 degrees: position 4333 is outside its calibrated range 4800..10100"},
            {{{"right_knee", 5}, {"left_elbow", 60}},
             "left_elbow to 60 degrees: position 9278 is outside this servo's limiter range 3500..9000 "
             "(limit-low..limit-high)"},
            {{{"right_knee", 5}, {"tail", 0}},
             "the robot has no joint \"tail\" (its joints: left_knee, right_knee, "
             "left_elbow)"},
    };
    for (const Case& c : refused) {
        ClearTraces();
        const MoveReport move = MoveJoints(robot, lines, c.targets);
        EXPECT_EQ(move.refusal.value_or(""), c.refusal);
        EXPECT_TRUE(move.moved.empty());
        EXPECT_TRUE(AllActs().empty()) << c.refusal;
    }

    // The live speed first, then the target; a speed out of range sends nothing at all.
    ClearTraces();
    ASSERT_TRUE(MoveJoints(robot, lines, {{"right_knee", 0}}, {.speed = 40}).ok());
    EXPECT_EQ(Acts(Sim("legs")), (std::vector<std::string>{"write speed ID 4 value 40", "position ID 4 target 7500"}));
    ClearTraces();
    EXPECT_EQ(MoveJoints(robot, lines, {{"right_knee", 0}}, {.speed = 128}).refusal.value_or(""),
              "speed 128 is outside 0..127: nothing was sent");
    // The whole trace is looked at here, not just the acts: the speed is judged before the servos
    // are even read.
    EXPECT_TRUE(Sim("legs").Trace().empty());
}

TEST_F(RobotOnTheLine, AJointThatDoesNotAnswerStopsTheMoveBeforeAnythingIsSent)
{
    // Servo 4 is left out, so right_knee is silent while the joints before and after it can
    // answer.
    StartBiped({ServoAt(3, 1250000)}, {ServoAt(1, 625000)});
    const Robot robot = Biped();
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();
    const MoveReport report = MoveJoints(robot, lines, {{"left_knee", 0}, {"right_knee", 0}, {"left_elbow", 0}});
    // A servo that does not answer gives a failure with its status; a target that may not be sent
    // gives a refusal, as in the test above.
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->joint, "right_knee");
    EXPECT_EQ(report.failure->line, "legs");
    EXPECT_EQ(report.failure->status, servo::Status::NoAnswer);
    // left_knee stands first and its servo is there, but targets wait until all the joints asked
    // for have been checked.
    EXPECT_TRUE(AllActs().empty());
}

// A block failing the check-word guard may be the AND of two servos' answers:
// its limiters are no limits, so no target is sent.
TEST_F(RobotOnTheLine, AGarbledBlockRefusesTheMoveNamingTheGuard)
{
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {ServoAt(1, 625000)});
    const Robot robot = Biped();
    RobotLines lines = OpenOnSims(robot);
    // Set once the lines are open, so the fault meets the move and not the opening.
    Sim("legs").SetFault(sim::Fault::BadCheckWords);
    ClearTraces();
    const MoveReport report = MoveJoints(robot, lines, {{"left_knee", 0}, {"left_elbow", 0}});
    // A block did arrive, so this is a refusal and not the failure that a silent servo gives.
    EXPECT_NE(report.refusal.value_or("").find("left_knee (servo 3 on line legs): "), std::string::npos);
    EXPECT_NE(report.refusal.value_or("").find("check-word guard"), std::string::npos);
    // The elbow is on the other line, without a fault, and still gets no target.
    EXPECT_TRUE(AllActs().empty());
}

TEST_F(RobotOnTheLine, ThePoseIsReadInDegreesOnlyWhenFreeingIsAskedFor)
{
    StartBiped({ServoAt(3, 1250000, 8300), ServoAt(4, 1250000, 8300)}, {ServoAt(1, 625000, 6700)});
    std::ofstream(RobotPath()) << kBiped;
    CalibrationLock(LoadRobotFile(RobotPath()))
            .Save({{"left_knee", {7000, 4800, 10100, "2024-05-01T10:00:00Z", {"biped", "legs", 3, 1250000}}}});
    const Robot robot = LoadRobot(RobotPath());
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();

    // The pose is taken with free requests, as the acts below show, so the joints stop holding.
    // Without the option ReadPose refuses, and the empty traces show that it does so before
    // anything is sent.
    const PoseReading unasked = ReadPose(robot, lines, {});
    ASSERT_TRUE(unasked.refusal);
    EXPECT_TRUE(unasked.joints.empty());
    EXPECT_TRUE(Sim("legs").Trace().empty());
    EXPECT_TRUE(Sim("arms").Trace().empty());

    const PoseReading pose = ReadPose(robot, lines, {.free = true});
    ASSERT_TRUE(pose.ok());
    struct Expected {
        const char* joint;
        int position;
        double degrees;
    };
    // left_knee is (8300 - 7000) * 0.03375 = 43.875 from its calibrated zero; that is beyond its
    // limits_deg of 10, and a pose is still reported as read. right_knee is 800 steps above 7500,
    // 27 degrees, reversed to -27. The elbow is 800 below, so also -27.
    const Expected expected[] = {{"left_knee", 8300, 43.875}, {"right_knee", 8300, -27}, {"left_elbow", 6700, -27}};
    ASSERT_EQ(pose.joints.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pose.joints[i].joint, expected[i].joint);
        EXPECT_EQ(pose.joints[i].position, expected[i].position);
        // Equal to within a few units in the last place, as arithmetic on doubles need not hit the
        // decimal value exactly.
        EXPECT_DOUBLE_EQ(pose.joints[i].degrees, expected[i].degrees);
        EXPECT_DOUBLE_EQ(pose.joints[i].radians, RadiansOf(expected[i].degrees));
    }
    // By joint name and in the robot file's order across both lines: these are the joints that
    // were let go.
    EXPECT_EQ(pose.freed, (std::vector<std::string>{"left_knee", "right_knee", "left_elbow"}));
    // One request a joint is all that acts on the servos; reading the position adds no act of its
    // own.
    EXPECT_EQ(Acts(Sim("legs")), (std::vector<std::string>{"free request ID 3", "free request ID 4"}));
    EXPECT_EQ(Acts(Sim("arms")), (std::vector<std::string>{"free request ID 1"}));
}

}  // namespace
}  // namespace torvane::robot
