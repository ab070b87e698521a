// A robot's calibration and set-up through the public header: the
// calibration file read, zeros and ranges recorded from free servos whose
// shafts the virtual servos' hands turn, the limiters written, a calibration
// and a set-up with a scripted person.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ApiFixture.h"
#include "RobotFixture.h"
#include "sim/ServoBlock.h"

namespace torvane::test {
namespace {

using namespace std::chrono_literals;
using RobotCalibration = RobotOnSims;
using Clock = std::chrono::steady_clock;

// Against the biped of these tests one entry fits and one does not: left_knee is servo 3 in both,
// while right_knee is calibrated as servo 5 but is servo 4 on the robot. The elbow has no entry at
// all.
const std::string kEntries = R"({"torvane_calibration": 1, "joints": {
  "left_knee": {"zero": 7100, "low": 5000, "high": 9000, "when": "2024-05-01T10:00:00Z",
                "robot": "biped", "line": "legs", "id": 3, "rate": 1250000},
  "right_knee": {"zero": 7500, "low": 5000, "high": 10000, "when": "2024-05-01T10:00:00Z",
                 "robot": "biped", "line": "legs", "id": 5, "rate": 1250000}}}
)";

torvane::sim::ShaftPath HeldAt(int position) { return torvane::sim::ShaftPath({{0ms, position}}); }

// The hand takes the shaft down to `low`, up to `high`, and back to `back`.
torvane::sim::ShaftPath Swing(int low, int high, int back)
{
    // The shaft rests 100 ms at each end (60 to 160 ms at `low`, 300 to 400 ms at `high`), so that
    // repeated readings catch the exact extremes, which the tests compare for equality.
    return torvane::sim::ShaftPath({{60ms, low}, {160ms, low}, {300ms, high}, {400ms, high}, {460ms, back}});
}
// Has to match the time of the last point in Swing(); the range steps wait this long and a little
// more before they end.
constexpr auto kSwingTime = 460ms;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string Slurp(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(RobotCalibration, TheFileIsReadAndZerosAndRangesAreRecordedFromFreeServos)
{
    // Servos are addressed by their index on the virtual line and joints by their place in the
    // robot: legs 0 and 1 are left_knee and right_knee, arms 0 is left_elbow, and Joints() lists
    // them in that order.
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    Write("biped.calibration.json", kEntries);
    torvane::Robot robot = Open();

    const torvane::RobotCalibration read = robot.Calibration();
    EXPECT_EQ(read.file, CalibrationPath());
    ASSERT_EQ(read.joints.size(), 3u);
    ASSERT_TRUE(read.joints[0].entry);
    EXPECT_EQ(read.joints[0].entry->zero, 7100);
    EXPECT_EQ(read.joints[0].entry->robot, "biped");
    EXPECT_FALSE(read.joints[1].entry) << "made for servo 5";
    // The entry that does not fit is set aside with its reason, not dropped, and its joint counts
    // as uncalibrated until it is recorded again.
    ASSERT_EQ(read.notApplied.size(), 1u);
    EXPECT_EQ(read.notApplied[0].joint, "right_knee");
    EXPECT_EQ(read.notApplied[0].entry.id, 5);
    EXPECT_NE(read.notApplied[0].reason.find("right_knee: calibrated as servo 5"), std::string::npos)
            << read.notApplied[0].reason;

    // The joints are let go first, as a hand could not turn a shaft that is being held.
    robot.Pose({.free = true});
    ASSERT_TRUE(Sim("legs").SetShaftPath(1, HeldAt(7600)));
    ASSERT_TRUE(Sim("arms").SetShaftPath(0, HeldAt(7400)));
    const torvane::CalibrationRecord zero = robot.RecordZero({"right_knee", "left_elbow"});
    EXPECT_TRUE(zero.refused.empty());
    EXPECT_EQ(zero.freed, (std::vector<std::string>{"right_knee", "left_elbow"}));
    ASSERT_EQ(zero.recorded.size(), 2u);
    EXPECT_EQ(zero.recorded[0].joint, "right_knee");
    EXPECT_EQ(zero.recorded[0].entry.zero, 7600);
    // The new entry carries the servo the joint really has, 4 in place of 5, which is why nothing
    // is left unapplied further down.
    EXPECT_EQ(zero.recorded[0].entry.id, 4);
    EXPECT_EQ(zero.recorded[1].entry.low, 3500) << "an uncalibrated joint keeps its limiters as its range";
    // The robot works with the new zeros at once; left_knee's entry is kept.
    const std::vector<torvane::JointInfo> joints = robot.Joints();
    EXPECT_EQ(joints[0].zero, 7100);
    EXPECT_EQ(joints[1].zero, 7600);
    EXPECT_EQ(joints[2].zero, 7400);
    EXPECT_TRUE(robot.Calibration().notApplied.empty());
    // Looks into the file itself: recording two other joints rewrites it and must carry
    // left_knee's entry along.
    EXPECT_NE(Slurp(CalibrationPath()).find("\"zero\": 7100"), std::string::npos);

    // The range of left_knee as the hand swings it, the live table told each round.
    ASSERT_TRUE(Sim("legs").SetShaftPath(0, Swing(5500, 9500, 7100)));
    // The deadline lies 100 ms past the end of the swing, so that the recording cannot stop before
    // both ends have been read.
    const auto swingEnds = Clock::now() + kSwingTime + 100ms;
    std::vector<torvane::RangeRow> last;
    const torvane::CalibrationRecord range =
            robot.RecordRange({"left_knee"}, [&](const std::vector<torvane::RangeRow>& rows) {
                // The callback is given the table each round and ends the recording by returning
                // true; the copy keeps the last table for the checks.
                last = rows;
                return Clock::now() > swingEnds;
            });
    ASSERT_EQ(range.recorded.size(), 1u);
    // Recording a range changes only its two ends; the zero stays as it was in the file.
    EXPECT_EQ(range.recorded[0].entry.zero, 7100);
    EXPECT_EQ(range.recorded[0].entry.low, 5500);
    EXPECT_EQ(range.recorded[0].entry.high, 9500);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].joint, "left_knee");
    // One unit is 270/8000 = 0.03375 degrees, so the low end is (5500 - 7100) * 0.03375 = -54
    // degrees from the zero.
    EXPECT_DOUBLE_EQ(last[0].lowDegrees, -54);
    ASSERT_TRUE(robot.Joints()[0].range);
    EXPECT_DOUBLE_EQ(robot.Joints()[0].range->low, -54);

    // A zero outside its range is refused for that joint, its entry kept.
    ASSERT_TRUE(Sim("legs").SetShaftPath(0, HeldAt(9800)));
    const torvane::CalibrationRecord outside = robot.RecordZero({"left_knee"});
    EXPECT_TRUE(outside.recorded.empty());
    EXPECT_EQ(outside.refused,
              (std::vector<std::string>{"left_knee: zero 9800 is outside its range 5500..9500: not recorded"}));
    // The range recorded just before is 5500..9500, so 9800 lies outside it and the old zero stays
    // in use.
    EXPECT_EQ(robot.Joints()[0].zero, 7100);

    // Without a callback nothing could ever end the recording, so an empty one is refused as the
    // argument "until".
    const auto noEnd = Failure([&] { robot.RecordRange({}, {}); });
    ASSERT_TRUE(noEnd);
    EXPECT_EQ(noEnd->argument(), "until");
}

TEST_F(RobotCalibration, AnotherRobotsCalibrationIsRefusedBeforeAnythingIsSent)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    // Servo, line and rate all match the real left_knee; only the robot's name differs, so the
    // refusal can rest on nothing else.
    const std::string theirs = R"({"torvane_calibration": 1, "joints": {"left_knee": {"zero": 7000, "low": 5000,
      "high": 9000, "when": "2024-05-01T10:00:00Z", "robot": "quadruped", "line": "legs", "id": 3, "rate": 1250000}}}
)";
    Write("biped.calibration.json", theirs);
    torvane::Robot robot = Open();
    // Reading such a file is allowed and merely reports the entry as not applied; it is recording
    // into it that is refused.
    EXPECT_EQ(robot.Calibration().notApplied.size(), 1u);
    ClearTraces();
    const auto error = Failure([&] { robot.RecordZero(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), torvane::ErrorKind::FileError);
    EXPECT_EQ(error->file(), CalibrationPath().string());
    EXPECT_NE(error->problem().find("another robot (\"quadruped\")"), std::string::npos) << error->problem();
    EXPECT_TRUE(NothingActed());
    // The other robot's file must come through character for character, not rewritten with the
    // same content.
    EXPECT_EQ(Slurp(CalibrationPath()), theirs);
}

TEST_F(RobotCalibration, TheLimitersTakeEachJointsRangeAndADryRunWritesNothing)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    Write("biped.calibration.json", kEntries);
    torvane::Robot robot = Open();
    ClearTraces();
    const std::vector<torvane::LimitsChange> dry = robot.WriteLimits({.dryRun = true});
    ASSERT_EQ(dry.size(), 3u);
    // left_knee: its calibration 5000..9000 narrowed by limits_deg -90..10
    // about its zero 7100, 5000..7396, of which limit-high holds 8000 at least.
    EXPECT_EQ(dry[0].joint, "left_knee");
    EXPECT_EQ(dry[0].before, (torvane::LimiterPair{3500, 11500}));
    EXPECT_EQ(dry[0].after, (torvane::LimiterPair{5000, 8000}));
    EXPECT_EQ(dry[0].notes.size(), 1u);
    EXPECT_FALSE(dry[0].written);
    EXPECT_TRUE(NothingActed()) << "a dry run only reads";

    const std::vector<torvane::LimitsChange> written = robot.WriteLimits({.joints = {"left_knee"}});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].written);
    EXPECT_EQ(torvane::sim::ReadDigits(Sim("legs").Servo(0).block, torvane::sim::kReverseLimitAt, 4), 5000);
    EXPECT_EQ(torvane::sim::ReadDigits(Sim("legs").Servo(0).block, torvane::sim::kForwardLimitAt, 4), 8000);
    // right_knee was not among the joints asked for, so its limiter keeps the 11500 it started
    // with.
    EXPECT_EQ(torvane::sim::ReadDigits(Sim("legs").Servo(1).block, torvane::sim::kForwardLimitAt, 4), 11500);
}

// The person of a calibration by hand, scripted: the hands at each prompt,
// Enter once the swing of the range step is over.
class Hands : public torvane::CalibrationConversation {
public:
    // The hooks do nothing by default, so a test sets only the steps it cares about; the
    // conversation that just ends its input sets neither.
    std::function<void(const std::string&)> atPrompt = [](const std::string&) {};
    std::function<void()> atRangeStep = [] {};
    bool endInput = false;
    std::vector<std::string> prompts;
    std::size_t tables = 0;

    void Tell(const std::string& line) override
    {
        // The range step is recognised by its opening words. Should they change, the end of the
        // swing would never be set and EnterCame() would go on saying that no Enter has come.
        if (line.starts_with("Move each joint")) {
            atRangeStep();
            swingEnds_ = Clock::now() + kSwingTime + 100ms;
        }
    }
    torvane::Reply AwaitEnter(const std::string& prompt) override
    {
        prompts.push_back(prompt);
        // The hand moves before the reply is given, so the shaft is on its way to the pose by the
        // time the robot takes Enter as done.
        atPrompt(prompt);
        return endInput ? torvane::Reply::InputEnded : torvane::Reply::Enter;
    }
    std::optional<torvane::Reply> EnterCame() override
    {
        // Polled during the range step; an empty answer means "not yet" and lets the recording go
        // on.
        if (!swingEnds_ || Clock::now() < *swingEnds_)
            return std::nullopt;
        return torvane::Reply::Enter;
    }
    // Counts only tables with exactly one row, as one joint is being calibrated.
    void ShowRanges(const std::vector<torvane::RangeRow>& rows) override { tables += rows.size() == 1; }

private:
    std::optional<Clock::time_point> swingEnds_;
};

TEST_F(RobotCalibration, ACalibrationByHandTalksWithThePersonAndWritesTheLimitersAtTheEnd)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    Hands hands;
    hands.atPrompt = [&](const std::string& prompt) {
        if (prompt.starts_with("Pose the robot")) {
            // An ASSERT returns from this lambda only, not from the test; it is allowed here
            // because the lambda returns void.
            ASSERT_TRUE(Sim("arms").SetShaftPath(0, HeldAt(7400)));
        }
    };
    hands.atRangeStep = [&] { ASSERT_TRUE(Sim("arms").SetShaftPath(0, Swing(5000, 10000, 7400))); };
    const torvane::HandCalibrationReport report =
            robot.Calibrate(hands, {.joints = {"left_elbow"}, .writeLimits = true});
    // Only two prompts wait for the person; the range step ends through EnterCame() and so does
    // not appear in this list.
    EXPECT_EQ(hands.prompts, (std::vector<std::string>{"Support the robot and press Enter",
                                                       "Pose the robot in its zero pose, press Enter"}));
    EXPECT_GT(hands.tables, 0u);
    ASSERT_EQ(report.calibration.recorded.size(), 1u);
    // The time of recording cannot be known beforehand, so it is taken from the entry itself;
    // every other field is compared with a fixed value.
    EXPECT_EQ(report.calibration.recorded[0].entry,
              (torvane::CalibrationEntry{7400, 5000, 10000, report.calibration.recorded[0].entry.when, "biped", "arms",
                                         1, kArms}));
    ASSERT_TRUE(report.limits);
    EXPECT_EQ(report.limits->at(0).after, (torvane::LimiterPair{5000, 10000}));
    EXPECT_EQ(torvane::sim::ReadDigits(Sim("arms").Servo(0).block, torvane::sim::kForwardLimitAt, 4), 10000);
    EXPECT_EQ(robot.Joints()[2].zero, 7400);

    Hands ended;
    ended.endInput = true;
    const auto error = Failure([&] { robot.Calibrate(ended); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), torvane::ErrorKind::Refused);
    EXPECT_EQ(error->status(), "input-ended");
    EXPECT_EQ(robot.Joints()[2].zero, 7400) << "nothing recorded";
}

// The person of a set-up, scripted: plugs in the servo each prompt asks for.
class Plugger : public torvane::Conversation {
public:
    // Has no default, and calling an empty std::function throws, so it must be set unless
    // `endInput` makes AwaitEnter() return first.
    std::function<void(const std::string&)> atPrompt;
    std::vector<std::string> told;
    bool endInput = false;

    void Tell(const std::string& line) override { told.push_back(line); }
    torvane::Reply AwaitEnter(const std::string& prompt) override
    {
        if (endInput)
            return torvane::Reply::InputEnded;
        atPrompt(prompt);
        return torvane::Reply::Enter;
    }
};

TEST_F(RobotCalibration, ASetUpGivesEachFactoryServoItsJointsAddressAndResumes)
{
    torvane::sim::ServoConfig fresh = Servo(1, 115200);
    // Both servos start with the same ID and rate and could not be told apart on one line, so they
    // begin unplugged and are plugged in one at a time, each readdressed before the next.
    fresh.plugged = false;
    StartLine("arm", {fresh, fresh});
    Write("arm.yaml", R"(torvane_robot: 1
name: arm
lines:
  arm: {port: COM4, rate: 625000}
joints:
  shoulder: {line: arm, id: 2}
  elbow: {line: arm, id: 3}
)");
    torvane::Robot robot(folder_.Path() / "arm.yaml", Options());
    Plugger person;
    person.atPrompt = [&](const std::string& prompt) {
        // Index 0 is the servo meant for the shoulder; a prompt for another joint can only be for
        // the elbow, index 1.
        Sim("arm").PlugServoIn(prompt.find("for shoulder") != std::string::npos ? 0 : 1);
    };
    const torvane::SetupReport report = robot.Setup(person, {"shoulder"});
    EXPECT_EQ(report.placed, (std::vector<std::string>{"shoulder"}));
    EXPECT_EQ(Sim("arm").Servo(0).id, 2);
    // Rate code 1 is what the fixture uses for 625000, the rate the robot file gives this line.
    EXPECT_EQ(Sim("arm").Servo(0).rateCode, 1);

    Plugger ending;
    ending.endInput = true;
    // All joints are asked for, but the shoulder already has its address, so the input runs out at
    // the elbow and the error names that joint.
    const auto ended = Failure([&] { robot.Setup(ending); });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status(), "input-ended");
    EXPECT_EQ(ended->joint(), "elbow");
    EXPECT_EQ(ended->line(), "arm");
    EXPECT_EQ(torvane::ExitStatusOf(ended->kind()), 1);

    // The run that broke off leaves nothing to clean up: the shoulder is skipped again and only
    // the elbow is placed.
    const torvane::SetupReport resumed = robot.Setup(person);
    EXPECT_EQ(resumed.skipped, (std::vector<std::string>{"shoulder"}));
    EXPECT_EQ(resumed.placed, (std::vector<std::string>{"elbow"}));
    EXPECT_EQ(robot.Check().ExitStatus(), 0);
}

}  // namespace

}  // namespace torvane::test
