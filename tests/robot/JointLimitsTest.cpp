// Each joint's range written into its servo's limiters: the range worked out
// from calibration, limits_deg and reverse, and the writes on virtual servos,
// read back from their blocks.
#include <gtest/gtest.h>

#include "RobotSims.h"
#include "robot/CalibrationStore.h"
#include "robot/JointLimits.h"
#include "sim/ServoBlock.h"

namespace torvane::robot {
namespace {

using servo::LimiterRange;

using test::Acts;
using test::ServoAt;

// Both knees have limits_deg and one is reversed; left_elbow has neither limits nor a calibration,
// so its limiters should stay as they are.
const std::string kBiped = R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM4, rate: 1250000}
  arms: {port: COM5, rate: 625000}
joints:
  left_knee:  {line: legs, id: 3, limits_deg: [-90, 10]}
  right_knee: {line: legs, id: 4, reverse: true, limits_deg: [-30, 60]}
  left_elbow: {line: arms, id: 1}
)";

// The identity is that of left_knee's servo. GuardRangeOf uses the numbers for a joint with
// another ID and rate all the same, but a saved entry must match its joint, so right_knee's is
// written out in full below.
JointCalibration CalibratedAs(int zero, int low, int high)
{
    return {zero, low, high, "2024-05-01T10:00:00Z", {"biped", "legs", 3, 1250000}};
}

// Each case gives a joint and the limiters it starts with. Results outside what a limiter can hold
// are moved to the nearest value it can: limit-low to 3000..7000, limit-high to 8000..12000, with
// a note for each end moved.
TEST(GuardRange, IsTheJointsRangeInPositionsFittedIntoWhatTheLimitersCanHold)
{
    const LimiterRange factory{3500, 11500};
    struct Case {
        const char* what;
        Joint joint;
        LimiterRange range;
        std::size_t notes;
    };
    // Limits round inward, so the servo does not allow more than was asked. About 7500, -90
    // degrees is 4833.3, so 4834, and 10 degrees is 7796.3, so 7796, which is then raised to 8000
    // with one note. Reversed, -30 degrees is 8388.9, so 8388 on the high side, and 60 degrees is
    // 5722.2, so 5723 on the low side. The range 7200..7800 is too narrow at both ends and becomes
    // 7000..8000, with two notes.
    const Case cases[] = {
            {"uncalibrated, no limits: the limiters stay", {{"j", "l", 1, false, {}}, 115200, {}}, factory, 0},
            {"limits_deg rounded inward from the zero 7500",
             {{"j", "l", 1, false, DegreeRange{-90, 10}}, 115200, {}},
             {4834, 8000},
             1},
            {"reverse: the low angle is the high position",
             {{"j", "l", 1, true, DegreeRange{-30, 60}}, 115200, CalibratedAs(7500, 5000, 12500)},
             {5723, 8388},
             0},
            {"a calibrated range past what the limiters hold: they stop it",
             {{"j", "l", 1, false, {}}, 115200, CalibratedAs(7000, 2500, 12500)},
             {3000, 12000},
             2},
            {"a narrow range: the limiters guard it as near as they can",
             {{"j", "l", 1, false, {}}, 115200, CalibratedAs(7500, 7200, 7800)},
             {7000, 8000},
             2},
    };
    for (const Case& c : cases) {
        const GuardRange guard = GuardRangeOf(c.joint, factory);
        EXPECT_FALSE(guard.refusal) << c.what;
        EXPECT_EQ(guard.range.low, c.range.low) << c.what;
        EXPECT_EQ(guard.range.high, c.range.high) << c.what;
        EXPECT_EQ(guard.notes.size(), c.notes) << c.what;
    }
    // About the zero 7000, 10..20 degrees is 7297..7592, wholly above the calibrated 4800..6000.
    // With nothing in common there is no range to fit, so this is a refusal and not a note.
    const Joint apart{{"j", "l", 1, false, DegreeRange{10, 20}}, 115200, CalibratedAs(7000, 4800, 6000)};
    EXPECT_EQ(GuardRangeOf(apart, factory).refusal.value_or(""),
              "j: its calibrated range 4800..6000 and its limits_deg 10..20 degrees do not overlap: no limiters can "
              "hold it");
    // This range reaches past the limiters at both ends, 2500 under 3000 and 12500 over 12000,
    // which gives the two notes in low, high order.
    const Joint narrow{{"j", "l", 1, false, {}}, 115200, CalibratedAs(7500, 2500, 12500)};
    EXPECT_EQ(GuardRangeOf(narrow, factory).notes,
              (std::vector<std::string>{"j: its range reaches 2500, below the lowest limit-low 3000: the servo stops "
                                        "it at 3000",
                                        "j: its range reaches 12500, above the highest limit-high 12000: the servo "
                                        "stops it at 12000"}));
}

class JointLimits : public test::RobotOnSims {};

// The same robot goes through three runs: a dry run that reports the changes, a real one that
// makes them, and a repeat that finds nothing left to change.
TEST_F(JointLimits, EachServoGetsItsJointsRangeAndADryRunWritesNothing)
{
    StartLine("legs", {ServoAt(3, 1250000), ServoAt(4, 1250000)});
    StartLine("arms", {ServoAt(1, 625000)});
    std::ofstream(RobotPath()) << kBiped;
    CalibrationLock(LoadRobotFile(RobotPath()))
            .Save({{"left_knee", CalibratedAs(7000, 4800, 10100)},
                   {"right_knee", {7500, 5000, 12500, "2024-05-01T10:00:00Z", {"biped", "legs", 4, 1250000}}}});
    const Robot robot = LoadRobot(RobotPath());
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();

    // No joints named means the whole robot; the second value makes it a dry run, which still
    // reads the servos to fill in before and after.
    const LimitsReport dry = WriteJointLimits(robot, lines, {{}, true});
    ASSERT_TRUE(dry.ok()) << dry.refusal.value_or("");
    EXPECT_TRUE(dry.dryRun);
    EXPECT_TRUE(AllActs().empty());
    struct Expected {
        const char* joint;
        LimiterRange after;
        // Whether after differs from what the servo holds. It is also what written must be in the
        // real run, since unchanged limiters are not written again.
        bool changes;
    };
    // left_knee: 4800..10100 narrowed by -90..10 degrees about 7000 to
    // 4800..7296, whose top limit-high cannot hold; right_knee: -30..60
    // degrees reversed about 7500.
    const Expected expected[] = {{"left_knee", {4800, 8000}, true},
                                 {"right_knee", {5723, 8388}, true},
                                 {"left_elbow", {3500, 11500}, false}};
    // An ASSERT, because the loop below indexes the three entries.
    ASSERT_EQ(dry.joints.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dry.joints[i].joint, expected[i].joint);
        EXPECT_EQ(dry.joints[i].before.low, 3500);
        EXPECT_EQ(dry.joints[i].before.high, 11500);
        EXPECT_EQ(dry.joints[i].after.low, expected[i].after.low) << expected[i].joint;
        EXPECT_EQ(dry.joints[i].after.high, expected[i].after.high) << expected[i].joint;
        EXPECT_FALSE(dry.joints[i].written);
    }
    // 10 degrees above the zero 7000 is 7296.3, rounded inward to 7296. The limiter cannot go
    // under 8000, so between 7296 and 8000 the servo does not stop the joint.
    EXPECT_EQ(dry.joints[0].notes, (std::vector<std::string>{"left_knee: its range ends at 7296, below the lowest "
                                                             "limit-high 8000: the servo guards it up to 8000 only"}));

    const LimitsReport report = WriteJointLimits(robot, lines, {});
    ASSERT_TRUE(report.ok()) << report.refusal.value_or("");
    // Both limiters of a servo go out in one write of its block, and the servos are written in the
    // order of the joints.
    EXPECT_EQ(Acts(Sim("legs")), (std::vector<std::string>{"write block ID 3", "write block ID 4"}));
    EXPECT_TRUE(Acts(Sim("arms")).empty());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(report.joints[i].written, expected[i].changes) << expected[i].joint;
        const OpenRobotLine& line = *lines.Named(report.joints[i].line);
        // Each block is read back over the line, at that line's own bit rate, so the check rests
        // on what the servo now holds and not on the report.
        const servo::Result<servo::ParameterBlock> block =
                line.opened->Session().ReadBlock({report.joints[i].id, line.bitRate});
        ASSERT_TRUE(block.ok());
        const std::optional<LimiterRange> limiters = servo::LimiterRangeOf(block.value);
        ASSERT_TRUE(limiters);
        EXPECT_EQ(limiters->low, expected[i].after.low) << expected[i].joint;
        EXPECT_EQ(limiters->high, expected[i].after.high) << expected[i].joint;
    }
    // Once they hold it, nothing more is written.
    ClearTraces();
    // Each limiter now equals its goal, so the run succeeds without a write, and repeating it
    // costs no block writes.
    EXPECT_TRUE(WriteJointLimits(robot, lines, {}).ok());
    EXPECT_TRUE(AllActs().empty());
}

// Two ways for reading the blocks to fail: a block that arrives but does not check, and a servo
// that does not answer. Either must leave the other servos as they were.
TEST_F(JointLimits, AGarbledBlockOrAMissingServoStopsThemBeforeAnythingIsWritten)
{
    StartLine("legs", {ServoAt(3, 1250000), ServoAt(4, 1250000)});
    StartLine("arms", {ServoAt(1, 625000)});
    const Robot robot = Biped(kBiped);
    RobotLines lines = OpenOnSims(robot);
    // The fault is on the last joint's line, while both knees, read before it, have changes
    // waiting (left_knee would become 4834..8000). An empty trace therefore shows that writing
    // starts after the last block has been read.
    Sim("arms").SetFault(sim::Fault::BadCheckWords);
    ClearTraces();
    const LimitsReport garbled = WriteJointLimits(robot, lines, {});
    EXPECT_NE(garbled.refusal.value_or("").find("left_elbow (servo 1 on line arms): "), std::string::npos);
    EXPECT_TRUE(garbled.joints.empty());
    EXPECT_TRUE(AllActs().empty());

    Sim("arms").SetFault(sim::Fault::None);
    // The number is the place on the line, not the ID: place 1 is servo 4, right_knee. left_knee
    // still answers and still needs a change, yet must not be written.
    Sim("legs").UnplugServo(1);
    const LimitsReport missing = WriteJointLimits(robot, lines, {});
    // An ASSERT, because failure is dereferenced next. A missing servo is reported here with its
    // joint and status, the garbled block above as a refusal text.
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(missing.failure->joint, "right_knee");
    EXPECT_EQ(missing.failure->status, servo::Status::NoAnswer);
    // The traces have not been cleared since before the first run, so this covers both.
    EXPECT_TRUE(AllActs().empty());
}

}  // namespace
}  // namespace torvane::robot
