// Motions by joint names on a robot of two virtual lines: resolved against
// the robot, checked on its lines, played on one schedule, stopped on every
// line when one fails, and recorded from a pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "RobotSims.h"
#include "robot/PoseRecording.h"
#include "robot/RobotMotion.h"
#include "robot/RobotPlayer.h"
#include "servo/motion/JointMotionFile.h"

namespace torvane::robot {
namespace {

using test::Acts;
using test::kBiped;
using test::ServoAt;
using RobotMotions = test::RobotOnSims;

// Stand, then kneel over `kneelMs`; the elbow's speed set for the kneel.
motion::JointMotion Kneel(int kneelMs = 300, const std::string& robot = "biped")
{
    // The knees share -30 degrees yet turn opposite ways, right_knee being reversed. The stand
    // sets no speed, so a speed write in a trace belongs to the kneel. A longer kneelMs leaves
    // time to break or stop the play half way.
    return {robot,
            {{"stand", 100, {{"left_knee", 0}, {"right_knee", 0}, {"left_elbow", 0}}, {}, {}, motion::Ease::Linear},
             {"kneel",
              kneelMs,
              {{"left_knee", -30}, {"right_knee", -30}, {"left_elbow", 20}},
              {{"left_elbow", 60}},
              {},
              motion::Ease::Smooth}}};
}

// The targets sent to servo `id`, in order.
std::vector<int> TargetsTo(const sim::ServoLine& line, int id)
{
    // The " target " after the number keeps ID 1 from matching the acts of ID 10. From "position
    // ID 3 target 6611" what is left for stoi is 6611.
    const std::string prefix = "position ID " + std::to_string(id) + " target ";
    std::vector<int> targets;
    for (const std::string& act : Acts(line))
        if (act.rfind(prefix, 0) == 0)
            targets.push_back(std::stoi(act.substr(prefix.size())));
    return targets;
}

// Resolved and checked, or the test fails.
RobotMotion Prepared(const Robot& robot, RobotLines& lines, const motion::JointMotion& played)
{
    // Joint names are resolved against the robot alone; the check that follows reads the servos'
    // blocks through the open lines.
    MotionResolution resolution = ResolveJointMotion(robot, played);
    // A throw, since the ASSERT macros need a function returning void; gtest turns the exception
    // into a failure of the running test.
    if (!resolution.ok())
        throw std::runtime_error(*resolution.refusal);
    const MotionCheck check = CheckRobotMotion(robot, lines, *resolution.motion);
    // A check can fail without a refusal, when a block could not be read, hence the text to fall
    // back on.
    if (!check.ok())
        throw std::runtime_error(check.refusal.value_or("a block read failed"));
    return std::move(*resolution.motion);
}

TEST_F(RobotMotions, AMotionByJointNamesPlaysOnBothLinesOnOneScheduleEndingOnItsLastFrame)
{
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {ServoAt(1, 625000)});
    const Robot robot = Biped();
    RobotLines lines = OpenOnSims(robot);
    const RobotMotion played = Prepared(robot, lines, Kneel());
    // After Prepared, so the traces hold the play and not the traffic of opening and checking.
    ClearTraces();

    // One listener serves both lines, so the lock keeps the map whole if they call at once. The
    // map is read without it only after PlayRobotMotion has returned.
    std::mutex guard;
    std::map<std::string, std::set<servo::TimePoint>> scheduled;
    RobotPlayListener listener;
    listener.tickStarted = [&](const std::string& line, const motion::TickStart& tick) {
        const std::lock_guard lock(guard);
        // The scheduled time is kept, not the time the tick really ran, as two lines can be late
        // by different amounts.
        scheduled[line].insert(tick.scheduled);
    };
    const RobotPlayReport report = PlayRobotMotion(played, lines, {}, {}, listener);
    ASSERT_EQ(report.end, RobotPlayEnd::Done);
    ASSERT_EQ(report.lines.size(), 2u);

    // left_knee -30 degrees about 7500; right_knee reversed; the elbow at 20 degrees.
    const std::map<std::pair<std::string, int>, int> last = {
            {{"legs", 3}, 6611}, {{"legs", 4}, 8389}, {{"arms", 1}, 8093}};
    // A position step is 0.03375 degrees: the recording test below has 700 steps for 23.625. So 30
    // degrees are 888.9 steps, rounded to 889, giving 7500 - 889 = 6611 and, reversed, 7500 + 889
    // = 8389. The elbow's 20 degrees are 593 steps, giving 8093.
    for (const auto& [servo, end] : last) {
        const std::vector<int> targets = TargetsTo(Sim(servo.first), servo.second);
        ASSERT_GE(targets.size(), 2u) << servo.first;
        EXPECT_EQ(targets.front(), 7500) << servo.first;
        EXPECT_EQ(targets.back(), end) << servo.first << " " << servo.second;
        // Sorted one way or the other, with equal neighbours allowed: left_knee falls while the
        // other two rise. An overshoot or a target sent late would break the order.
        EXPECT_TRUE(std::is_sorted(targets.begin(), targets.end()) || std::is_sorted(targets.rbegin(), targets.rend()))
                << servo.first << " " << servo.second << ": targets out of order";
    }
    EXPECT_EQ(report.lastSent,
              (std::map<std::string, int>{{"left_knee", 6611}, {"right_knee", 8389}, {"left_elbow", 8093}}));
    // The lines keep the last targets too, by servo ID where the report goes by joint name, and
    // the two must agree.
    EXPECT_EQ(lines.Named("legs")->targets->All(), (std::map<int, int>{{3, 6611}, {4, 8389}}));
    EXPECT_EQ(lines.Named("arms")->targets->All(), (std::map<int, int>{{1, 8093}}));
    // The kneel's speed before the kneel's first target.
    const std::vector<std::string> arms = Acts(Sim("arms"));
    const auto speed = std::find(arms.begin(), arms.end(), "write speed ID 1 value 60");
    ASSERT_NE(speed, arms.end());
    // Exactly one, though the stand lasts 100 ms: the unchanged 7500 is not repeated before the
    // speed. A 7500 at the slow start of the kneel would come after the speed and is not counted.
    EXPECT_EQ(std::count(arms.begin(), speed, "position ID 1 target 7500"), 1) << "only the stand before it";

    // Both lines tick for the same times; a tick only one line skipped to catch up is the difference.
    std::vector<servo::TimePoint> apart;
    // The algorithm needs sorted ranges, which std::set gives.
    std::set_symmetric_difference(scheduled["legs"].begin(), scheduled["legs"].end(), scheduled["arms"].begin(),
                                  scheduled["arms"].end(), std::back_inserter(apart));
    // A skipped tick leaves at most one time without its partner. The difference may be smaller
    // than the sum: when both lines skip the same tick, the sum is 2 and the difference 0.
    EXPECT_LE(static_cast<long>(apart.size()), report.lines[0].skipped + report.lines[1].skipped);
    // Without a floor, two empty sets would pass the comparison above.
    EXPECT_GE(scheduled["legs"].size(), 10u);
}

TEST_F(RobotMotions, AMotionThatDoesNotFitTheRobotIsRefusedWithNothingSent)
{
    sim::ServoConfig elbow = ServoAt(1, 625000);
    // The elbow may go to 8000 at most. Its stand at 7500 fits, so it is the kneel's 8093 that
    // fails.
    sim::WriteDigits(elbow.block, sim::kForwardLimitAt, 4, 8000);
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {elbow});
    const Robot robot = Biped();
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();

    motion::JointMotion tail = Kneel();
    // The unknown joint stands beside three good ones: one wrong name refuses the whole motion.
    tail.frames[0].positionsDeg["tail"] = 0;
    const struct {
        motion::JointMotion motion;
        std::string refusal;
    } files[] = {
            {Kneel(300, "quadruped"),
             "the motion is for the robot \"quadruped\", and the robot file is of \"biped\": nothing was sent"},
            {tail, "frame 1 (\"stand\"): positions_deg: the robot has no joint \"tail\" (its joints: left_knee, "
                   "right_knee, left_elbow): nothing was sent"},
            {{"biped", {}}, "the motion has no frames: nothing was sent"},
    };
    // Resolving is given no lines, so these refusals come without reaching a servo.
    for (const auto& file : files)
        EXPECT_EQ(ResolveJointMotion(robot, file.motion).refusal.value_or(""), file.refusal);

    // Every target of every frame is checked first: the kneel's elbow lies beyond its limiter.
    const MotionResolution resolution = ResolveJointMotion(robot, Kneel());
    ASSERT_TRUE(resolution.ok());
    const MotionCheck check = CheckRobotMotion(robot, lines, *resolution.motion);
    // The message counts frames from 1, whereas the failure in a play report counts them from 0.
    EXPECT_EQ(check.refusal.value_or(""),
              "frame 2 (\"kneel\"): left_elbow to 20 degrees: position 8093 is outside this servo's limiter range "
              "3500..8000 (limit-low..limit-high)");
    // The check did read the servos, but reads are not among the acts; targets, written settings
    // and free requests are.
    EXPECT_TRUE(AllActs().empty());
}

// A line failing mid-play stops the other before its next tick, holding;
// nothing is let go on either. The port gone is told from a silent servo.
TEST_F(RobotMotions, OneLineFailingMidPlayStopsBothWithNothingFreed)
{
    const struct {
        const char* what;
        bool unplug;
        servo::Status status;
    } cases[] = {{"unplugged", true, servo::Status::PortGone}, {"silent", false, servo::Status::NoAnswer}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ServoConfig elbow = ServoAt(1, 625000);
        // The ID read at opening, the block read of the check, then ten ticks.
        if (!c.unplug)
            elbow.silentAfterFrames = 12;
        StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {elbow});
        const Robot robot = Biped();
        RobotLines lines = OpenOnSims(robot);
        // Ten ticks of 20 ms end at 200 ms, past the 100 ms stand and long before a 3000 ms kneel
        // is over, so the failure falls inside the kneel.
        const RobotMotion played = Prepared(robot, lines, Kneel(3000));
        ClearTraces();

        std::mutex guard;
        std::map<std::string, servo::TimePoint> lastScheduled;
        int armsTicks = 0;
        RobotPlayListener listener;
        listener.tickStarted = [&](const std::string& line, const motion::TickStart& tick) {
            const std::lock_guard lock(guard);
            lastScheduled[line] = tick.scheduled;
            // The order of the conditions matters: the counter goes up for the arms alone and
            // equals 10 once, so the port is unplugged a single time. A plain int will do, as the
            // lock is held.
            if (line == "arms" && ++armsTicks == 10 && c.unplug)
                Sim("arms").SetFault(sim::Fault::Unplug);
        };
        const RobotPlayReport report = PlayRobotMotion(played, lines, {}, {}, listener);
        ASSERT_EQ(report.end, RobotPlayEnd::LineFailed);
        ASSERT_TRUE(report.failure);
        EXPECT_EQ(report.failure->joint.line, "arms");
        EXPECT_EQ(report.failure->joint.joint, "left_elbow");
        EXPECT_EQ(report.failure->joint.status, c.status);
        EXPECT_EQ(report.failure->portFailed, c.unplug);
        // Counted from 0, so this is the kneel.
        EXPECT_EQ(report.failure->frame, 1u);
        ASSERT_EQ(report.lines.size(), 2u);
        // The legs had no fault of their own: Stopped marks the line that was ended because of the
        // other, ServoFailed the one that caused it.
        EXPECT_EQ(report.lines[0].end, motion::PlayEnd::Stopped);
        EXPECT_EQ(report.lines[1].end, motion::PlayEnd::ServoFailed);
        // The legs stopped before their next tick: a port gone fails at once,
        // so they sent no tick scheduled past the one after the failing tick.
        if (c.unplug) {
            // Scheduled times are compared, so a tick that runs late on a slow machine does not
            // upset the bound.
            EXPECT_LE(lastScheduled["legs"], lastScheduled["arms"] + std::chrono::milliseconds(20));
        }
        // Holding where they were sent, half way.
        EXPECT_LT(TargetsTo(Sim("legs"), 3).back(), 7500);
        // Strictly between the start at 7500 and the end at 6611: the last target comes from
        // inside the kneel, neither finished nor taken back to the stand.
        EXPECT_GT(TargetsTo(Sim("legs"), 3).back(), 6611);
        for (const auto& [line, sim] : sims_)
            for (const std::string& act : Acts(*sim))
                EXPECT_EQ(act.find("free"), std::string::npos) << line << ": " << act;
        // The traces have been read by now, and the next case starts virtual lines of its own
        // under the same names.
        sims_.clear();
    }
}

TEST_F(RobotMotions, AStopRequestEndsThePlayOnEveryLineWithinATick)
{
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {ServoAt(1, 625000)});
    const Robot robot = Biped();
    RobotLines lines = OpenOnSims(robot);
    const RobotMotion played = Prepared(robot, lines, Kneel(3000));
    // Atomic, as the listener writes it and the stop callback reads it, possibly on different
    // threads.
    std::atomic<bool> stop{false};
    std::atomic<int> legsTicks{0};
    RobotPlayListener listener;
    listener.tickStarted = [&](const std::string& line, const motion::TickStart&) {
        // The fifth tick of the legs raises the stop; the arms' ticks do not count.
        if (line == "legs" && ++legsTicks == 5)
            stop = true;
    };
    motion::PlayOptions options;
    // Asked for so that the check for "free" below means something: freeing belongs to a play that
    // reaches its end, and a stopped one must skip it.
    options.freeAtEnd = true;
    const RobotPlayReport report = PlayRobotMotion(
            played, lines, options, [&] { return stop.load(); }, listener);
    EXPECT_EQ(report.end, RobotPlayEnd::Stopped);
    for (const LinePlay& line : report.lines) {
        EXPECT_EQ(line.end, motion::PlayEnd::Stopped) << line.line;
        // Five ticks up to the request and at most one more, for the arms too, since both lines
        // follow one schedule.
        EXPECT_LE(line.ticks, 6) << line.line;
    }
    for (const std::string& act : AllActs())
        EXPECT_EQ(act.find("free"), std::string::npos) << "a stopped play let go: " << act;
}

TEST_F(RobotMotions, APoseRecordedAsAJointFrameIsPlayedBackToTheSameAngles)
{
    StartBiped({ServoAt(3, 1250000, 6800), ServoAt(4, 1250000, 8100)}, {ServoAt(1, 625000, 7000)});
    const Robot robot = Biped();
    RobotLines lines = OpenOnSims(robot);
    const std::filesystem::path file = folder_ / "crouch.json";

    // An empty list of joints records the whole robot.
    const PoseRecord first = RecordPose(robot, lines, file, {{}, 500, "crouch"});
    ASSERT_TRUE(first.ok()) << first.refusal.value_or(first.notSaved.value_or(""));
    // (6800 - 7500) * 0.03375 = -23.625; 8100 is 600 above, so 20.25, reversed to -20.25; 7000 is
    // 500 below, so -16.875. These fractions are exact in binary, so plain equality holds.
    EXPECT_EQ(first.frame.positionsDeg,
              (motion::JointAngles{{"left_knee", -23.625}, {"right_knee", -20.25}, {"left_elbow", -16.875}}));
    // A second frame of one joint, turned by hand since.
    Sim("legs").SetPosition(0, 7200);
    // The same file again, so the frame is added behind the first one. It holds left_knee alone,
    // now at 7200: 300 below 7500, or -10.125 degrees.
    const PoseRecord second = RecordPose(robot, lines, file, {{"left_knee"}, 300, ""});
    ASSERT_TRUE(second.ok()) << second.refusal.value_or(second.notSaved.value_or(""));
    EXPECT_EQ(second.frameIndex, 1u);
    ASSERT_EQ(second.pose.joints.size(), 1u);

    // Read back from disk, so the comparisons cover the writing as well: an angle rounded on its
    // way into the JSON would differ.
    const motion::JointMotion recorded = motion::LoadJointMotion(file);
    EXPECT_EQ(recorded.robot, "biped");
    ASSERT_EQ(recorded.frames.size(), 2u);
    EXPECT_EQ(recorded.frames[0].positionsDeg, first.frame.positionsDeg);
    EXPECT_EQ(recorded.frames[1].positionsDeg, second.frame.positionsDeg);

    ClearTraces();
    const RobotPlayReport report = PlayRobotMotion(Prepared(robot, lines, recorded), lines, {});
    ASSERT_EQ(report.end, RobotPlayEnd::Done);
    // The second frame names left_knee alone, so the other two joints end where the first frame
    // sent them.
    const std::map<std::string, int> told = {{"left_knee", second.pose.joints[0].position},
                                             {"right_knee", first.pose.joints[1].position},
                                             {"left_elbow", first.pose.joints[2].position}};
    EXPECT_EQ(report.lastSent, told);
    EXPECT_EQ(TargetsTo(Sim("legs"), 3).front(), 6800) << "the first frame goes out as recorded";
    // The way back from positions to degrees must give the recorded angles exactly, each from the
    // last frame that names the joint.
    for (const auto& [joint, position] : report.lastSent)
        EXPECT_EQ(DegreesOf(*robot.JointNamed(joint), position),
                  (joint == "left_knee" ? recorded.frames[1] : recorded.frames[0]).positionsDeg.at(joint))
                << joint;

    // A file of another robot, or a joint it lacks: refused before anything is let go.
    motion::JointMotion other = recorded;
    other.robot = "quadruped";
    motion::SaveJointMotion(folder_ / "other.json", other);
    ClearTraces();
    const PoseRecord refused = RecordPose(robot, lines, folder_ / "other.json", {{}, 500, ""});
    // The message starts with the file's path, so the phrase must be found right behind it, at an
    // offset equal to the path's length. A phrase that is absent gives npos and fails too.
    EXPECT_EQ(refused.refusal.value_or("").find(" is a motion for the robot \"quadruped\", not \"biped\"; no servo "
                                                "was let go"),
              (folder_ / "other.json").string().size())
            << refused.refusal.value_or("");
    // Here the file fits the robot and the joint asked for does not exist.
    EXPECT_TRUE(RecordPose(robot, lines, file, {{"tail"}, 500, ""}).refusal);
    // Covers both refusals, as the traces were last cleared before the first of them.
    EXPECT_TRUE(AllActs().empty());
}

}  // namespace
}  // namespace torvane::robot
