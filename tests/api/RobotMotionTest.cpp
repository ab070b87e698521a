// Motions by joint names and the control loop of a torvane::Robot of two
// virtual lines, through the public header: a play across both lines, its
// refusals sending nothing, a line failing mid-play named with its joint and
// frame, Close() from another thread stopping a play, a pose recorded and
// played back, and hundreds of ticks of the control loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "ApiFixture.h"
#include "RobotFixture.h"

namespace torvane::test {
namespace {

using namespace std::chrono_literals;
using RobotMotion = RobotOnSims;

// A top-level key appended to the robot file's text, giving each joint the rest angle that the
// control loop's test needs for Activate(); the plain file is refused there.
const std::string kRested = kBiped + "rest_deg: {left_knee: -10, right_knee: 5, left_elbow: 10}\n";

// Stand at zero, then kneel. Only the elbow is given a speed, so its write can be looked for in
// the trace, and the length of the kneel can be stretched to leave time for a fault halfway.
torvane::JointMotion Kneel(std::chrono::milliseconds kneel = 300ms)
{
    torvane::JointMotion motion("biped");
    motion.AddFrame({.name = "stand",
                     .duration = 100ms,
                     .positionsDeg = {{"left_knee", 0}, {"right_knee", 0}, {"left_elbow", 0}}});
    motion.AddFrame({.name = "kneel",
                     .duration = kneel,
                     .positionsDeg = {{"left_knee", -30}, {"right_knee", -30}, {"left_elbow", 20}},
                     .speed = {{"left_elbow", 60}}});
    return motion;
}

TEST_F(RobotMotion, AMotionByJointNamesPlaysOnBothLinesEndingOnItsLastFrame)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    const auto file = folder_.Path() / "kneel.json";
    Kneel().Save(file);
    const torvane::JointMotion motion = torvane::JointMotion::Load(file);
    EXPECT_EQ(motion.robot(), "biped");
    // The joints come out in alphabetical order, not in the order of the robot file, where
    // left_knee is first.
    EXPECT_EQ(motion.joints(), (std::vector<std::string>{"left_elbow", "left_knee", "right_knee"}));
    EXPECT_EQ(motion.Poses().back(), Kneel().Poses().back());
    // Frames are numbered from 0 in calls and reports but from 1 in text, so index 1 reads "frame
    // 2".
    EXPECT_EQ(motion.FrameName(1), "frame 2 (\"kneel\")");
    ClearTraces();

    const torvane::RobotPlayReport report = robot.Play(motion);
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.frame, 1u);
    ASSERT_EQ(report.lines.size(), 2u);
    EXPECT_EQ(report.lines[0].line, "legs");
    EXPECT_GE(report.lines[1].ticks, 10);
    // left_knee -30 degrees about 7500; right_knee reversed; the elbow at 20 degrees.
    const struct {
        const char* line;
        int id;
        // A degree is 8000/270 = 29.63 units about the zero 7500: 30 degrees are 889, giving 6611
        // for the left knee and 8389 for the reversed right one; 20 degrees are 593, giving 8093.
        int end;
    } ends[] = {{"legs", 3, 6611}, {"legs", 4, 8389}, {"arms", 1, 8093}};
    for (const auto& [line, id, end] : ends) {
        const std::vector<int> targets = TargetsSent(line, id);
        ASSERT_GE(targets.size(), 2u) << line << id;
        EXPECT_EQ(targets.front(), 7500) << line << id;
        EXPECT_EQ(targets.back(), end) << line << id;
        // Either direction passes, since the left knee falls while the other two rise; what may
        // not happen is a target that steps back.
        EXPECT_TRUE(std::is_sorted(targets.begin(), targets.end()) || std::is_sorted(targets.rbegin(), targets.rend()))
                << line << id << ": targets out of order";
    }
    // Targets are whole units of 0.03375 degrees, so rounding can shift an angle by up to half of
    // that, about 0.017; 6611 reads back as -30.004.
    EXPECT_NEAR(report.lastSent.at("left_knee"), -30, 0.02);
    EXPECT_NEAR(report.lastSent.at("right_knee"), -30, 0.02);
    EXPECT_TRUE(report.misses.empty() || report.misses.begin()->second == 0);
    const std::vector<std::string> arms = Acts("arms");
    EXPECT_NE(std::find(arms.begin(), arms.end(), "write speed ID 1 value 60"), arms.end());

    // Every check again, nothing sent.
    ClearTraces();
    const torvane::RobotPlayReport dry = robot.Play(motion, {.dryRun = true});
    EXPECT_EQ(dry.lines.size(), 0u);
    EXPECT_TRUE(NothingActed());
}

TEST_F(RobotMotion, AMotionThatDoesNotFitTheRobotIsRefusedWithNothingSent)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    torvane::JointMotion quad("quadruped");
    // The joint and its angle would fit this robot, which leaves the robot's name as the only
    // ground for refusal.
    quad.AddFrame({.duration = 100ms, .positionsDeg = {{"left_knee", 0}}});
    torvane::JointMotion tail("biped");
    // One known joint beside an unknown one: the motion is refused as a whole instead of being
    // played for the joint that exists.
    tail.AddFrame({.duration = 100ms, .positionsDeg = {{"left_knee", 0}, {"tail", 0}}});
    torvane::JointMotion far = Kneel();
    // The first two frames can be played and only the third goes too far, so sending nothing shows
    // that every frame is checked before the first one starts.
    far.AddFrame({.name = "leap", .duration = 100ms, .positionsDeg = {{"left_knee", 40}}});
    struct Case {
        // Held by reference, so the motions above must stay alive as long as the table, and they
        // do as locals of the same test.
        const torvane::JointMotion& motion;
        torvane::ErrorKind kind;
        std::string words;
    };
    const Case cases[] = {
            {quad, torvane::ErrorKind::FileError, "for the robot \"quadruped\""},
            {tail, torvane::ErrorKind::FileError, "no joint \"tail\""},
            {far, torvane::ErrorKind::InvalidValue, "frame 3 (\"leap\"): left_knee to 40 degrees"},
    };
    for (const Case& c : cases) {
        ClearTraces();
        const auto error = Failure([&] { robot.Play(c.motion); });
        ASSERT_TRUE(error) << c.words;
        EXPECT_EQ(error->kind(), c.kind) << error->what();
        EXPECT_NE(error->problem().find(c.words), std::string::npos) << error->problem();
        EXPECT_TRUE(NothingActed()) << c.words;
    }
    const auto bad = Failure([&] { robot.Play(Kneel(), {.hz = 0}); });
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->argument(), "hz");
    const auto motionById = Write("ids.json", R"({"torvane_motion": 1, "rate": 115200,
        "frames": [{"duration_ms": 100, "positions": {"3": 7500}}]})");
    const auto byId = Failure([&] { torvane::JointMotion::Load(motionById); });
    ASSERT_TRUE(byId);
    EXPECT_NE(byId->problem().find("load it as a Motion"), std::string::npos) << byId->problem();
}

TEST_F(RobotMotion, OneLineGoneMidPlayStopsBothNamingTheJointTheLineAndTheFrame)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    ClearTraces();
    const auto error = Failure([&] {
        // The kneel is stretched to three seconds so that the unplugging, done as frame index 1
        // starts, is noticed while that frame is still running.
        robot.Play(Kneel(3s), {.frameStarted = [&](std::size_t frame, int, std::chrono::nanoseconds) {
                       if (frame == 1)
                           Sim("arms").SetFault(torvane::sim::Fault::Unplug);
                   }});
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), torvane::ErrorKind::PortError);
    // The elbow is the only joint on the arms line, so a failure of that line can be put down to
    // it.
    EXPECT_EQ(error->joint(), "left_elbow");
    EXPECT_EQ(error->line(), "arms");
    EXPECT_EQ(error->frame(), 1u);
    EXPECT_NE(error->problem().find("during frame 2 (\"kneel\")"), std::string::npos) << error->problem();
    for (const std::string& act : Acts("legs"))
        EXPECT_EQ(act.find("free"), std::string::npos) << "the legs hold: " << act;
    // The last target lies below the 7500 of standing: the legs had begun to go down before they
    // were stopped.
    EXPECT_LT(TargetsSent("legs", 3).back(), 7500) << "half way into the kneel";
}

TEST_F(RobotMotion, CloseFromAnotherThreadStopsAPlayAndLetsThePortsGo)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    const auto end = std::chrono::steady_clock::now() + 5s;
    std::optional<torvane::Error> ended;
    std::thread player([&] {
        try {
            // With loops 0 the play repeats until something ends it. The five-second stop is there
            // only to keep the test from hanging; ending that way raises no Error, and the
            // assertion on `ended` then fails.
            robot.Play(Kneel(), {.loops = 0, .stop = [end] { return std::chrono::steady_clock::now() > end; }});
        } catch (const torvane::Error& error) {
            ended = error;
        }
    });
    // Twenty frames on the arms show that the play is really running before it is closed.
    ASSERT_TRUE(Sim("arms").WaitForTrace(torvane::sim::TraceKind::FrameIn, 20, 5s));
    robot.Close();
    // Taken as soon as Close() has returned and compared after the join and a further 100 ms, so
    // that a late frame on either line would be seen.
    const std::size_t legs = Sim("legs").Trace().size();
    const std::size_t arms = Sim("arms").Trace().size();
    player.join();
    ASSERT_TRUE(ended) << "the play went on until its own stop";
    EXPECT_EQ(ended->kind(), torvane::ErrorKind::PortError);
    EXPECT_EQ(ended->status(), "port-closed");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Sim("legs").Trace().size(), legs) << "nothing is sent after Close() returns";
    EXPECT_EQ(Sim("arms").Trace().size(), arms);
    // Opened while the closed Robot object still exists, which shows that Close() itself gave up
    // the ports and not the destructor.
    torvane::Robot again(RobotPath(), Options());
    EXPECT_FALSE(again.closed());
}

TEST_F(RobotMotion, APoseRecordedAsAFrameIsPlayedBackToTheSameAngles)
{
    StartBiped({Servo(3, kLegs, 6800), Servo(4, kLegs, 8100)}, {Servo(1, kArms, 7000)});
    torvane::Robot robot = Open();
    const auto file = folder_.Path() / "crouch.json";
    const torvane::JointFrame frame = robot.RecordFrame(file, {.duration = 300ms, .name = "crouch"});
    // At 0.03375 degrees a unit: 6800 is 700 below 7500, or -23.625; 8100 is 600 above, or -20.25
    // on the reversed right knee; 7000 is 500 below, or -16.875.
    EXPECT_EQ(frame.positionsDeg,
              (torvane::JointAngles{{"left_knee", -23.625}, {"right_knee", -20.25}, {"left_elbow", -16.875}}));
    const torvane::JointMotion recorded = torvane::JointMotion::Load(file);
    ASSERT_EQ(recorded.frames().size(), 1u);
    EXPECT_EQ(recorded.frames()[0].name, "crouch");

    const auto refused = Failure([&] { robot.RecordFrame(file, {.duration = 0ms}); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->argument(), "duration");

    ClearTraces();
    const torvane::RobotPlayReport report = robot.Play(recorded);
    EXPECT_EQ(report.lastSent, frame.positionsDeg);
    // The servos already stand in the recorded pose, so there is no way to cover and one target
    // each is expected despite the 300 ms of the frame.
    EXPECT_EQ(TargetsSent("legs", 3), (std::vector<int>{6800}));
    EXPECT_EQ(TargetsSent("arms", 1), (std::vector<int>{7000}));
}

TEST_F(RobotMotion, TheControlLoopActivatesWritesAndReadsHundredsOfTicksAndDeactivates)
{
    StartBiped({Servo(3, kLegs), Servo(4, kLegs)}, {Servo(1, kArms)});
    torvane::Robot robot = Open();
    const auto noStart = Failure([&] { robot.Activate(); });
    ASSERT_TRUE(noStart);
    EXPECT_EQ(noStart->kind(), torvane::ErrorKind::InvalidValue);
    EXPECT_FALSE(robot.active());
    // Needed before the next assignment: Open() runs before the old robot is replaced, so ports
    // still held by the old one would be in the way of the new one.
    robot.Close();

    robot = Open(kRested);
    ClearTraces();
    EXPECT_TRUE(robot.Activate().empty());
    EXPECT_TRUE(robot.active());
    for (const std::string& act : Acts("legs"))
        EXPECT_EQ(act.find("free"), std::string::npos) << "no joint let go: " << act;
    // An ordinary move is turned away while the control loop has the robot; the same call succeeds
    // at the end of the test, after Deactivate().
    const auto beside = Failure([&] { robot.Move({{"left_knee", 0}}); });
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->status(), "robot-active");
    ClearTraces();

    constexpr int kTicks = 300;
    torvane::JointAngles sent;
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; tick < kTicks; ++tick) {
        // A sine of 8 degrees with a period of 200 ticks. At tick 50 it peaks, giving -2 for the
        // left knee, -3 for the right and 18 for the elbow.
        const double sway = 8 * std::sin(tick * 2 * 3.14159265 / 200);
        const torvane::JointAngles targets = {
                {"left_knee", -10 + sway}, {"right_knee", 5 - sway}, {"left_elbow", 10 + sway}};
        const std::vector<std::string> missed = robot.Write(targets);
        const std::vector<torvane::JointSample> read = robot.Read();
        ASSERT_EQ(read.size(), 3u);
        for (const torvane::JointSample& joint : read) {
            EXPECT_LT(joint.age, 1s) << joint.joint;
            // `sent` still holds the targets of the tick before, as it is updated only after the
            // reading. The first tick has none to compare with, and a tick with a missed joint is
            // passed over because its reading may be older.
            if (!sent.empty() && missed.empty()) {
                EXPECT_NEAR(joint.degrees, sent.at(joint.joint), 1.1) << joint.joint << " at tick " << tick;
            }
        }
        sent = targets;
        // Sleeping until a fixed point, not for a fixed time, keeps the time spent in Write() and
        // Read() from adding up over the ticks.
        next += 10ms;
        std::this_thread::sleep_until(next);
    }
    // One position per servo and tick and nothing more: 600 for the two leg servos and 300 for the
    // one on the arms, so the readings caused no acts of their own.
    EXPECT_EQ(Acts("legs").size(), static_cast<std::size_t>(2 * kTicks));
    EXPECT_EQ(Acts("arms").size(), static_cast<std::size_t>(kTicks));

    // A target refused sends nothing; radians are taken too.
    ClearTraces();
    // right_knee at 0 would be accepted alone; the bad left_knee has to hold back the entire
    // write.
    const auto far = Failure([&] { robot.Write({{"right_knee", 0}, {"left_knee", 50}}); });
    ASSERT_TRUE(far);
    EXPECT_EQ(far->kind(), torvane::ErrorKind::InvalidValue);
    EXPECT_TRUE(NothingActed());
    robot.WriteRadians({{"left_elbow", 0}});
    EXPECT_EQ(Acts("arms"), (std::vector<std::string>{"position ID 1 target 7500"}));

    // A silent joint fails the write by the rule, named.
    Sim("arms").SetFault(torvane::sim::Fault::NoAnswer);
    std::optional<torvane::Error> silent;
    // A silent joint is tolerated for some writes before it becomes an error, so up to ten are
    // tried and the first error ends the loop.
    for (int miss = 0; miss < 10 && !silent; ++miss)
        silent = [&]() -> std::optional<torvane::Error> {
            try {
                robot.Write(sent);
            } catch (const torvane::Error& error) {
                return error;
            }
            return std::nullopt;
        }();
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->joint(), "left_elbow");
    EXPECT_EQ(silent->line(), "arms");
    EXPECT_EQ(silent->kind(), torvane::ErrorKind::NoAnswer);
    // The line has to answer again before the robot is deactivated and moved below.
    Sim("arms").SetFault(torvane::sim::Fault::None);

    ClearTraces();
    robot.Deactivate();
    EXPECT_FALSE(robot.active());
    EXPECT_TRUE(NothingActed()) << "deactivating holds";
    // Once inactive, reading gives an empty list, while writing throws.
    EXPECT_TRUE(robot.Read().empty());
    const auto inactive = Failure([&] { robot.Write(sent); });
    ASSERT_TRUE(inactive);
    EXPECT_EQ(inactive->status(), "robot-inactive");
    robot.Move({{"left_knee", 0}});
}

TEST_F(RobotMotion, TheKindOfAMotionFileIsToldByItsContent)
{
    torvane::Motion byIds(1250000);
    byIds.AddFrame({.duration = 100ms, .positions = {{3, 7500}}});
    byIds.Save(folder_.Path() / "ids.json");
    Kneel().Save(folder_.Path() / "joints.json");
    EXPECT_EQ(torvane::MotionKindOf(folder_.Path() / "ids.json"), torvane::MotionKind::ByServoIds);
    EXPECT_EQ(torvane::MotionKindOf(folder_.Path() / "joints.json"), torvane::MotionKind::ByJointNames);

    // Checked whole, as a Load checks it.
    const auto broken =
            Write("broken.json", R"({"torvane_motion": 1, "robot": "biped", "rate": 115200, "frames": []})");
    // The file names both a robot and a rate and has no frames; it must be refused, not sorted
    // into one kind by the first key that matches.
    const auto refused = Failure([&] { torvane::MotionKindOf(broken); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), torvane::ErrorKind::FileError);
    EXPECT_THROW(torvane::MotionKindOf(folder_.Path() / "missing.json"), torvane::FileError);
}

}  // namespace

}  // namespace torvane::test
