// Calibrating a robot by hand on virtual servos: the person's hands played by
// shaft paths the virtual servos follow once free, the calibration file read
// back from disk, and the traces showing what reached the servos.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "RobotSims.h"
#include "robot/CalibrateByHand.h"
#include "robot/CalibrationStore.h"
#include "robot/HandCalibration.h"
#include "robot/Pose.h"
#include "sim/ServoBlock.h"

namespace torvane::robot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ServoAt;

// Two lines at different bit rates, one joint reversed, and no calibration or limits_deg keys, so
// calibrations go to the default file beside the robot file and the servos' limiters are the bound
// besides the recorded range.
const std::string kBiped = R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM4, rate: 1250000}
  arms: {port: COM5, rate: 625000}
joints:
  left_knee:  {line: legs, id: 3}
  right_knee: {line: legs, id: 4, reverse: true}
  left_elbow: {line: arms, id: 1}
)";

// The hand holds the shaft at `position` from now on.
sim::ShaftPath HeldAt(int position) { return sim::ShaftPath({{0ms, position}}); }

// The hand takes the shaft down to `low`, holds it, up to `high`, holds it,
// and back to `back`.
sim::ShaftPath Swing(int low, int high, int back)
{
    // The test expects 5000 and 9000 exactly, and the positions are sampled while the shaft moves,
    // so each end is held for 100 ms (60 to 160 and 300 to 400) to let a sample fall on it.
    return sim::ShaftPath({{60ms, low}, {160ms, low}, {300ms, high}, {400ms, high}, {460ms, back}});
}
// Equal to the time of Swing's last point. Change the two together, or the range step ends before
// the shaft has been everywhere.
constexpr auto kSwingTime = 460ms;

std::string Slurp(const fs::path& file)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The person, scripted: what happens at each prompt, and Enter once the
// swing of the range step is over.
class Hands : public CalibrationConversation {
public:
    // The hooks start as functions that do nothing because calling an empty std::function throws;
    // a test sets just those it needs.
    std::function<void(const std::string& prompt)> atPrompt = [](const std::string&) {};
    std::function<void()> atRangeStep = [] {};
    std::optional<Reply> endAt;  // the prompt that gets InputEnded, by its first word
    std::vector<std::string> prompts;
    std::vector<std::vector<RangeRow>> tables;

    // The range step is recognised by the beginning of its announcement, so rewording that line in
    // the calibration code would leave swingEnds_ unset and EnterCame without an answer. Other
    // lines are ignored.
    void Tell(const std::string& line) override
    {
        if (line.rfind("Move each joint", 0) == 0) {
            // The shafts start moving before the deadline is taken, so the time spent setting the
            // paths does not shorten the wait. The extra 100 ms leaves room for a last sample
            // after the swing.
            atRangeStep();
            swingEnds_ = std::chrono::steady_clock::now() + kSwingTime + 100ms;
        }
    }
    Reply AwaitEnter(const std::string& prompt) override
    {
        prompts.push_back(prompt);
        atPrompt(prompt);
        // The prompt was pushed above, so a size of 2 means the second prompt, which in
        // CalibrateByHand asks for the zero pose. The other prompts get Enter even when endAt is
        // set.
        return endAt && prompts.size() == 2 ? *endAt : Reply::Enter;
    }
    // Polled during the range step, so it answers at once: nullopt while no deadline is set or it
    // lies ahead, Enter from then on.
    std::optional<Reply> EnterCame() override
    {
        if (!swingEnds_ || std::chrono::steady_clock::now() < *swingEnds_)
            return std::nullopt;
        return Reply::Enter;
    }
    void ShowRanges(const std::vector<RangeRow>& rows) override { tables.push_back(rows); }

private:
    std::optional<std::chrono::steady_clock::time_point> swingEnds_;
};

// Each test gets two virtual lines and a robot file. Servos are addressed by their place in
// StartLine, not by ID: legs 0 is servo 3 (left_knee), legs 1 is servo 4 (right_knee), arms 0 is
// servo 1 (left_elbow).
class HandCalibration : public test::RobotOnSims {
protected:
    void SetUp() override
    {
        sim::ServoConfig elbow = ServoAt(1, 625000);
        // The elbow's upper limiter is lowered to 9000, so that a swing to 11000 goes past it and
        // a zero at 9200 can be refused. Its lower limiter stays at 3500.
        sim::WriteDigits(elbow.block, sim::kForwardLimitAt, 4, 9000);
        StartLine("legs", {ServoAt(3, 1250000), ServoAt(4, 1250000)});
        StartLine("arms", {elbow});
        std::ofstream(RobotPath()) << kBiped;
    }

    // The default place for a robot file without a calibration key. The quadruped file below names
    // this same path on purpose.
    fs::path CalibrationPath() const { return folder_ / "biped.calibration.json"; }

    // A hand on each joint's servo (the servos must be free).
    void Hold(int knee, int otherKnee, int elbow)
    {
        // A failed ASSERT here leaves Hold but not the test that called it; the test is still
        // marked as failed.
        ASSERT_TRUE(Sim("legs").SetShaftPath(0, HeldAt(knee)));
        ASSERT_TRUE(Sim("legs").SetShaftPath(1, HeldAt(otherKnee)));
        ASSERT_TRUE(Sim("arms").SetShaftPath(0, HeldAt(elbow)));
    }

    Calibrations FileNow() const { return ReadCalibrationFile(CalibrationPath()).value(); }
};

// One run from start to end: the old entry is reported, the servos are freed, the zero is read at
// the second prompt, the ranges are read during the swings, the file is replaced, and the limiters
// are written last.
TEST_F(HandCalibration, ZeroAndRangeAreRecordedFromFreeServosAndTheFileIsReplacedWhole)
{
    // An old entry of left_knee made when it was servo 5: reported, then replaced.
    CalibrationLock(LoadRobotFile(RobotPath()))
            .Save({{"left_knee", {7500, 5000, 10000, "2024-05-01T10:00:00Z", {"biped", "legs", 5, 1250000}}}});
    // A hard link gives the old file a second name. It has to be made before the calibration runs:
    // writing the file in place would then change old.json too, while a rename leaves it alone.
    ASSERT_EQ(::link(CalibrationPath().c_str(), (folder_ / "old.json").c_str()), 0);
    const std::string oldText = Slurp(CalibrationPath());
    const Robot robot = LoadRobot(RobotPath());
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();

    Hands hands;
    std::string lockWhileRunning;
    hands.atPrompt = [&](const std::string& prompt) {
        if (prompt.rfind("Pose the robot", 0) != 0)
            return;
        // Reached at the second prompt, when the servos have been freed and can follow a hand. At
        // the first one they are not yet free, hence the return above.
        Hold(7100, 7600, 7400);
        try {
            // CalibrateByHand holds the lock while it waits at this prompt, so a second one must
            // throw. The lock used for the setup was a temporary, released at the end of its own
            // statement.
            CalibrationLock second(robot.file);
        } catch (const CalibrationError& error) {
            lockWhileRunning = error.what();
        }
    };
    hands.atRangeStep = [&] {
        // Each swing ends at the position held in the zero pose, which is why the last live table
        // shows left_knee at 0 degrees again.
        ASSERT_TRUE(Sim("legs").SetShaftPath(0, Swing(5000, 9000, 7100)));
        ASSERT_TRUE(Sim("legs").SetShaftPath(1, Swing(6000, 9500, 7600)));
        ASSERT_TRUE(Sim("arms").SetShaftPath(0, Swing(4000, 11000, 7400)));
    };
    // The empty joint list stands for the whole robot, as the three freed joints below show; the
    // last flag asks for the limiters to be written too.
    const HandCalibrationReport report = CalibrateByHand(robot, lines, hands, {{}, false, true});
    ASSERT_TRUE(report.ok()) << report.calibration.refusal.value_or("");

    EXPECT_EQ(hands.prompts, (std::vector<std::string>{"Support the robot and press Enter",
                                                       "Pose the robot in its zero pose, press Enter"}));
    EXPECT_NE(lockWhileRunning.find("another calibration of this robot runs"), std::string::npos) << lockWhileRunning;
    // The robot file gives left_knee ID 3 and the old entry was made for servo 5, so its values
    // are reported and not used.
    ASSERT_EQ(report.calibration.notApplied.size(), 1u);
    EXPECT_NE(report.calibration.notApplied[0].find("left_knee: calibrated as servo 5"), std::string::npos);
    EXPECT_EQ(report.calibration.freed, (std::vector<std::string>{"left_knee", "right_knee", "left_elbow"}));
    // The warning does not stop the run: 4000..11000 is still recorded, and the elbow's limiters
    // are then moved from 3500..9000 to fit it.
    EXPECT_EQ(report.calibration.warnings,
              (std::vector<std::string>{"left_elbow: its range 4000..11000 goes past its servo's limiters 3500..9000 "
                                        "(limit-low..limit-high)"}));

    struct Expected {
        const char* joint;
        ServoIdentity servo;
        int zero, low, high;
    };
    const Expected expected[] = {{"left_knee", {"biped", "legs", 3, 1250000}, 7100, 5000, 9000},
                                 {"right_knee", {"biped", "legs", 4, 1250000}, 7600, 6000, 9500},
                                 {"left_elbow", {"biped", "arms", 1, 625000}, 7400, 4000, 11000}};
    const Calibrations file = FileNow();
    ASSERT_EQ(file.size(), 3u);
    for (const Expected& e : expected) {
        const JointCalibration& joint = file.at(e.joint);
        EXPECT_EQ(joint.zero, e.zero) << e.joint;
        EXPECT_EQ(joint.low, e.low) << e.joint;
        EXPECT_EQ(joint.high, e.high) << e.joint;
        EXPECT_EQ(joint.servo, e.servo) << e.joint;
        // The time is that of the run, so just its length is checked: 20 characters, as in
        // 2024-05-01T10:00:00Z.
        EXPECT_EQ(joint.when.size(), 20u) << e.joint;
    }
    // Replaced by a new file renamed over the old: its other name still
    // holds the old text, and no temporary file is left beside it.
    EXPECT_EQ(Slurp(folder_ / "old.json"), oldText);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before comparing. The
    // whole list is compared, so a leftover lock or temporary file would fail here.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"biped.calibration.json", "biped.yaml", "old.json", "ports"}));

    // The live table: angles from the new zero, right_knee's reversed.
    ASSERT_FALSE(hands.tables.empty());
    const std::vector<RangeRow>& last = hands.tables.back();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].low, 5000);
    EXPECT_EQ(last[0].high, 9000);
    // One position is 0.03375 degrees: (5000 - 7100) * 0.03375 = -70.875, and (9000 - 7100) *
    // 0.03375 = 64.125.
    EXPECT_DOUBLE_EQ(last[0].lowDegrees, -70.875);
    EXPECT_DOUBLE_EQ(last[0].highDegrees, 64.125);
    // Reversed, the high position gives the low angle: 9500 is 1900 above the zero 7600, so
    // -64.125 degrees; 6000 is 1600 below it, so 54.
    EXPECT_DOUBLE_EQ(last[1].lowDegrees, -64.125);
    EXPECT_DOUBLE_EQ(last[1].highDegrees, 54);
    EXPECT_DOUBLE_EQ(last[0].degrees, 0);

    // Asked for: the new ranges into the servos' limiters.
    ASSERT_TRUE(report.limits);
    ASSERT_EQ(report.limits->joints.size(), 3u);
    EXPECT_EQ(report.limits->joints[2].after.low, 4000);
    EXPECT_EQ(report.limits->joints[2].after.high, 11000);
    // Read from the virtual servo's own block, so the check does not rest on the report. It held
    // 9000 before the run.
    EXPECT_EQ(sim::ReadDigits(Sim("arms").Servo(0).block, sim::kForwardLimitAt, 4), 11000);
    EXPECT_EQ(sim::ReadDigits(Sim("legs").Servo(0).block, sim::kReverseLimitAt, 4), 5000);
}

TEST_F(HandCalibration, ASecondRunKeepsTheOtherJointsAndAZeroOutsideItsRangeIsRefused)
{
    // right_knee is left out on purpose, to see that a run on another joint does not add an entry
    // for it.
    const Calibrations before = {
            {"left_knee", {7100, 5000, 9000, "2024-05-01T10:00:00Z", {"biped", "legs", 3, 1250000}}},
            {"left_elbow", {7400, 4000, 8800, "2024-05-01T10:00:00Z", {"biped", "arms", 1, 625000}}}};
    CalibrationLock(LoadRobotFile(RobotPath())).Save(before);
    const Robot robot = LoadRobot(RobotPath());
    RobotLines lines = OpenOnSims(robot);
    // Hold works on free servos, and RecordZero frees just the joints it is given, so the whole
    // robot is freed first.
    ASSERT_TRUE(ReadPose(robot, lines, {.free = true}).ok());
    Hold(8000, 7500, 7450);

    // Zero only: the range kept, the other joints as they were.
    const CalibrationReport zero = RecordZero(robot, lines, {"left_elbow"});
    ASSERT_TRUE(zero.ok()) << zero.refusal.value_or("");
    EXPECT_EQ(zero.freed, (std::vector<std::string>{"left_elbow"}));
    Calibrations file = FileNow();
    EXPECT_EQ(file.at("left_knee"), before.at("left_knee"));
    // 7450 lies inside both the kept range 4000..8800 and the limiters 3500..9000, so it is
    // accepted.
    EXPECT_EQ(file.at("left_elbow").zero, 7450);
    EXPECT_EQ(file.at("left_elbow").low, 4000);
    EXPECT_EQ(file.at("left_elbow").high, 8800);
    EXPECT_FALSE(file.contains("right_knee"));

    // A range that leaves out left_knee's zero 7100: refused, its entry kept.
    ASSERT_TRUE(Sim("legs").SetShaftPath(0, Swing(7500, 9500, 8000)));
    // Taken after the path is set, for the same reason as in Hands::Tell. RecordRange keeps
    // sampling until the function it is given returns true.
    const auto swingEnds = std::chrono::steady_clock::now() + kSwingTime + 100ms;
    const CalibrationReport range =
            RecordRange(robot, lines, {"left_knee"}, [&] { return std::chrono::steady_clock::now() > swingEnds; });
    EXPECT_FALSE(range.ok());
    // A joint that fails its own check goes into refused with its reason, while refusal is for a
    // run that is turned down as a whole.
    EXPECT_EQ(range.refused,
              (std::vector<std::string>{"left_knee: zero 7100 is outside its range 7500..9500: not recorded"}));
    EXPECT_TRUE(range.recorded.empty());
    EXPECT_EQ(FileNow().at("left_knee"), before.at("left_knee"));

    // A zero past the servo's limiters (9000 for left_elbow): refused.
    ASSERT_TRUE(Sim("arms").SetShaftPath(0, HeldAt(9200)));
    const CalibrationReport past = RecordZero(robot, lines, {"left_elbow"});
    // 9200 is also past the recorded range, which ends at 8800, but the reason given is the
    // limiters.
    EXPECT_EQ(past.refused, (std::vector<std::string>{"left_elbow: zero 9200 is outside its servo's limiters "
                                                      "3500..9000 (limit-low..limit-high): not recorded"}));
    EXPECT_EQ(FileNow().at("left_elbow").zero, 7450);
}

TEST_F(HandCalibration, AnotherRobotsFileOrInputEndingRecordsNothing)
{
    std::ofstream(folder_ / "quadruped.yaml") << R"(torvane_robot: 1
name: quadruped
lines:
  legs: {port: COM4, rate: 1250000}
joints:
  left_knee: {line: legs, id: 3}
calibration: biped.calibration.json
)";
    // The entry matches the biped's left_knee in line, ID and rate; just the robot's name differs,
    // and that alone keeps it from being applied below.
    CalibrationLock(LoadRobotFile(folder_ / "quadruped.yaml"))
            .Save({{"left_knee", {7000, 5000, 9000, "2024-05-01T10:00:00Z", {"quadruped", "legs", 3, 1250000}}}});
    const std::string theirs = Slurp(CalibrationPath());
    const Robot robot = LoadRobot(RobotPath());
    EXPECT_EQ(robot.calibrationNotes.size(), 1u);
    EXPECT_FALSE(robot.joints[0].calibration);
    RobotLines lines = OpenOnSims(robot);
    // Cleared after opening the lines, so that the acts counted below are those of RecordZero.
    ClearTraces();

    const CalibrationReport refused = RecordZero(robot, lines, {});
    EXPECT_EQ(refused.refusal.value_or(""),
              CalibrationPath().string() +
                      ": holds the calibration of another robot (\"quadruped\"), which this one's would overwrite; "
                      "nothing was recorded: give each robot a calibration file of its own (calibration: in its "
                      "robot file)");
    // The refusal comes before the servos are touched: none is freed for a result that could not
    // be saved.
    EXPECT_TRUE(AllActs().empty());
    EXPECT_EQ(Slurp(CalibrationPath()), theirs);

    // With the other robot's file gone the run gets as far as its prompts, where the input ends at
    // the second one.
    fs::remove(CalibrationPath());
    Hands hands;
    hands.endAt = Reply::InputEnded;
    const HandCalibrationReport ended = CalibrateByHand(robot, lines, hands, {});
    EXPECT_TRUE(ended.inputEnded);
    EXPECT_EQ(ended.calibration.refusal.value_or(""),
              "input ended before the zero pose was recorded; nothing was recorded");
    EXPECT_FALSE(fs::exists(CalibrationPath()));
    // An unknown name refuses the whole call and lists the joints there are.
    const CalibrationReport unknown = RecordZero(robot, lines, {"tail"});
    EXPECT_EQ(unknown.refusal.value_or(""),
              "the robot has no joint \"tail\" (its joints: left_knee, right_knee, left_elbow)");
}

}  // namespace
}  // namespace torvane::robot
