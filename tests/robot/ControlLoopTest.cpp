// The control loop on a robot of two virtual lines: activation to a start
// pose without a jump (the speeds set gently and put back, no free request),
// a bound on the way there, refusals before anything is sent, and a few
// hundred ticks of writes and reads.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "RobotSims.h"
#include "robot/ControlLoop.h"
#include "servo/PosixPort.h"

namespace torvane::robot {
namespace {

using test::Acts;
using test::kBiped;
using test::ServoAt;
using ControlLoopOnSims = test::RobotOnSims;

// With rest angles in the robot file, an Activate that is given no start pose has one to use.
const std::string kRested = kBiped + "rest_deg: {left_knee: -10, right_knee: 5, left_elbow: 10}\n";

// Works on a copy, so the caller's configuration is not changed.
sim::ServoConfig WithSpeed(sim::ServoConfig servo, int speed)
{
    servo.speed = speed;
    return servo;
}

// Every frame the line's trace shows, reads included.
std::vector<std::string> Frames(const sim::ServoLine& line)
{
    std::vector<std::string> frames;
    // The trace has entries of other kinds too; only frames that came in to the servos are kept.
    for (const sim::TraceEntry& entry : line.Trace())
        if (entry.kind == sim::TraceKind::FrameIn)
            frames.push_back(entry.meaning);
    return frames;
}

// The index of the first such frame, or the number of frames if there is none. A missing frame
// thus counts as later than any that is there, and a "comes before" check on it fails.
std::ptrdiff_t Where(const std::vector<std::string>& frames, const std::string& frame)
{
    return std::find(frames.begin(), frames.end(), frame) - frames.begin();
}

// The speeds written, the start pose, questions until it arrived, and each
// speed put back; `speeds` the servos' as read first.
void ExpectGentleActivation(const sim::ServoLine& line, const std::map<int, int>& speeds,
                            const std::map<int, int>& start, int gentle)
{
    const std::vector<std::string> acts = Acts(line);
    // Each servo needs at least one speed write, one start position and one speed put back, so two
    // servos give six acts or more. The check also protects the indexing and the subtraction
    // below.
    ASSERT_GE(acts.size(), 3 * speeds.size());
    std::size_t at = 0;
    // The map goes by ascending id, and that is the order expected on the line. A servo already
    // slower than the gentle speed keeps its own: with a gentle speed of 20, 90 becomes 20 and 10
    // stays 10.
    for (const auto& [id, speed] : speeds)
        EXPECT_EQ(acts[at++],
                  "write speed ID " + std::to_string(id) + " value " + std::to_string(std::min(speed, gentle)));
    for (const auto& [id, target] : start)
        EXPECT_EQ(acts[at++], "position ID " + std::to_string(id) + " target " + std::to_string(target));
    // How many questions there are depends on how long the way takes, so their number is left
    // open. Everything up to the last speeds.size() acts must be a position frame, because asking
    // where a joint is means sending it a position again.
    for (; at < acts.size() - speeds.size(); ++at)
        EXPECT_EQ(acts[at].rfind("position ID ", 0), 0u) << "only questions on the way: " << acts[at];
    for (const auto& [id, speed] : speeds)
        EXPECT_EQ(acts[at++], "write speed ID " + std::to_string(id) + " value " + std::to_string(speed));
    // Reads are not among the acts, so the order of reading and writing is taken from the full
    // list of frames. A speed read only after the first write could be the gentle one, and the
    // original would be lost.
    const std::vector<std::string> frames = Frames(line);
    for (const auto& [id, speed] : speeds)
        EXPECT_LT(Where(frames, "read speed ID " + std::to_string(id)), Where(frames, acts.front()))
                << "the speed is read before any is written";
}

TEST_F(ControlLoopOnSims, ActivateTakesTheRobotToItsRestPoseGentlyAndPutsTheSpeedsBack)
{
    // One speed above the gentle one, one below it and one at the highest value, 127.
    StartBiped({WithSpeed(ServoAt(3, 1250000), 90), WithSpeed(ServoAt(4, 1250000), 10)},
               {WithSpeed(ServoAt(1, 625000), 127)});
    ControlLoop loop(Biped(kRested));
    // No start pose is given, so the rest angles of the robot file are used.
    const ActivateReport report = loop.Activate({.lines = OnSimsRequest()});
    ASSERT_TRUE(report.ok()) << report.message;
    EXPECT_TRUE(report.speedsRestored);
    EXPECT_TRUE(loop.Active());

    // left_knee -10 degrees, right_knee reversed 5, the elbow 10; right_knee was slower than gentle already.
    ExpectGentleActivation(Sim("legs"), {{3, 90}, {4, 10}}, {{3, 7204}, {4, 7352}}, kGentleSpeed);
    // Near 29.63 units make a degree, counted from 7500. Ten degrees are 296 units, giving 7204 or
    // 7796 by direction, and the reversed knee's 5 degrees are 148 units downwards, giving 7352.
    ExpectGentleActivation(Sim("arms"), {{1, 127}}, {{1, 7796}}, kGentleSpeed);
    for (const std::string& act : AllActs())
        EXPECT_EQ(act.find("free"), std::string::npos) << "a loaded joint would sag: " << act;
    // The servos' own state, to show that the old speeds took effect and were not merely sent.
    EXPECT_EQ(Sim("legs").Servo(0).speed, 90);
    EXPECT_EQ(Sim("legs").Servo(1).speed, 10);
    EXPECT_EQ(Sim("arms").Servo(0).speed, 127);

    const std::vector<JointSample> read = loop.Read();
    ASSERT_EQ(read.size(), 3u);
    const std::map<std::string, double> rest = {{"left_knee", -10}, {"right_knee", 5}, {"left_elbow", 10}};
    for (const JointSample& joint : read) {
        // Arrival is allowed a tolerance, so the position need not be the exact target. The
        // degrees below must match exactly, because they are worked out from the same position.
        EXPECT_NEAR(joint.position, PositionOf(*loop.Of().JointNamed(joint.joint), rest.at(joint.joint)),
                    kArrivedWithin)
                << joint.joint;
        EXPECT_DOUBLE_EQ(joint.degrees, DegreesOf(*loop.Of().JointNamed(joint.joint), joint.position));
        EXPECT_GE(joint.age.count(), 0) << joint.joint;
    }
    // Activation also leaves its targets in the line's memory, by servo id.
    EXPECT_EQ(loop.Lines()->Named("legs")->targets->All(), (std::map<int, int>{{3, 7204}, {4, 7352}}));
}

TEST_F(ControlLoopOnSims, AJointHeldBackFailsTheActivationInItsTimeNamingItWithTheSpeedsPutBack)
{
    sim::ServoConfig elbow = WithSpeed(ServoAt(1, 625000), 127);
    // Holds the simulated elbow back, so it never comes near its target; the two knees move
    // freely.
    elbow.heldBack = 400;
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {elbow});
    ControlLoop loop(Biped(kRested));
    // At full speed, so its bound (its whole range at that speed, and the margin) is short.
    const ActivateReport report = loop.Activate({.lines = OnSimsRequest(), .gentleSpeed = 127});
    ASSERT_EQ(report.problem, ActivateProblem::NotArrived) << report.message;
    EXPECT_EQ(report.joint, "left_elbow");
    EXPECT_TRUE(report.speedsRestored);
    // The message gives 9.99 and not 10 because the target is a whole number of units: 296 units
    // divided by about 29.63 make 9.99 degrees.
    EXPECT_EQ(report.message, "left_elbow (servo 1 on line arms) did not reach its start pose (9.99 degrees) in "
                              "its time: it is at 0 degrees; the speeds were put back")
            << report.message;
    EXPECT_FALSE(loop.Active());
    ExpectGentleActivation(Sim("arms"), {{1, 127}}, {{1, 7796}}, 127);
    // The knees are on the other line and did arrive, but their speeds too must be put back when
    // the elbow fails.
    ExpectGentleActivation(Sim("legs"), {{3, 127}, {4, 127}}, {{3, 7204}, {4, 7352}}, 127);
    // One servo accounts for three acts: speed written, target sent, speed put back. More than
    // five therefore means at least three further questions.
    EXPECT_GT(Acts(Sim("arms")).size(), 5u) << "it was asked where it is more than once";
    for (const std::string& act : AllActs())
        EXPECT_EQ(act.find("free"), std::string::npos) << act;
}

TEST_F(ControlLoopOnSims, ActivateRefusesBeforeSendingWhatItCannotDoSafely)
{
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {ServoAt(1, 625000)});
    const struct {
        const char* what;
        std::string robot;
        std::optional<JointTargets> start;
        int gentle;
        std::string message;
        bool opens;  // the lines were opened and read before the refusal
    } cases[] = {
            {"no start pose", kBiped, std::nullopt, kGentleSpeed,
             "no start pose: give one, or rest_deg in the robot file: nothing was sent", false},
            {"a joint left out", kBiped, JointTargets{{"left_knee", 0}, {"right_knee", 0}}, kGentleSpeed,
             "the start pose gives left_elbow no angle: a control loop starts from every joint's: nothing was sent",
             false},
            {"a joint it lacks", kRested, JointTargets{{"tail", 0}}, kGentleSpeed,
             "the robot has no joint \"tail\" (its joints: left_knee, right_knee, left_elbow): nothing was sent",
             false},
            {"a speed", kRested, std::nullopt, 0, "speed 0 is outside 1..127: nothing was sent", false},
            {"a target beyond its limits", kRested,
             JointTargets{{"left_knee", 20}, {"right_knee", 0}, {"left_elbow", 0}}, kGentleSpeed,
             "start pose: left_knee to 20 degrees: outside its limits_deg -90..10 degrees: nothing was sent", true},
    };
    for (const auto& c : cases) {
        // The simulated lines stay up for all cases, so the frames of the previous case must be
        // cleared before the traces are checked.
        ClearTraces();
        ControlLoop loop(Biped(c.robot));
        const ActivateReport report =
                loop.Activate({.start = c.start, .lines = OnSimsRequest(), .gentleSpeed = c.gentle});
        EXPECT_EQ(report.problem, ActivateProblem::Refused) << c.what;
        EXPECT_EQ(report.message, c.message) << c.what;
        // Reads do not count as acts, so this holds even for the case that opens the lines and
        // reads from them.
        EXPECT_TRUE(AllActs().empty()) << c.what;
        // Separates the checks made from the robot file and the request alone, which leave the
        // lines untouched, from the check of the limits, which comes after the servos were read.
        EXPECT_EQ(Sim("legs").Trace().empty(), !c.opens) << c.what;
        EXPECT_FALSE(loop.Active());
    }
}

TEST_F(ControlLoopOnSims, ReadingByFreeingLetsTheJointsGoOnlyWhenAskedAndBeforeTheSpeeds)
{
    // The three positions differ from each other and from the 7500 of zero degrees, so the values
    // reported as `before` must have been read from the servos.
    StartBiped({ServoAt(3, 1250000, 7000), ServoAt(4, 1250000, 7100)}, {ServoAt(1, 625000, 7900)});
    ControlLoop loop(Biped(kRested));
    const ActivateReport report = loop.Activate({.lines = OnSimsRequest(), .readByFreeing = true});
    ASSERT_TRUE(report.ok()) << report.message;
    ASSERT_EQ(report.before.size(), 3u);
    // The samples come in the order of the robot's joints across both lines, so index 2 is the
    // elbow on the other line.
    EXPECT_EQ(report.before[0].joint, "left_knee");
    EXPECT_EQ(report.before[0].position, 7000);
    EXPECT_EQ(report.before[2].position, 7900);
    const std::vector<std::string> legs = Acts(Sim("legs"));
    ASSERT_GE(legs.size(), 4u);
    // Both joints are let go, and so read, before the first speed is written.
    EXPECT_EQ(legs[0], "free request ID 3");
    EXPECT_EQ(legs[1], "free request ID 4");
    EXPECT_EQ(legs[2], "write speed ID 3 value 20");
}

TEST_F(ControlLoopOnSims, TheLoopWritesAndReadsHundredsOfTicksThenASilentJointFailsByTheRule)
{
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {ServoAt(1, 625000)});
    ControlLoop loop(Biped(kRested));
    ASSERT_TRUE(loop.Activate({.lines = OnSimsRequest(), .gentleSpeed = 127}).ok());
    // Removes the frames of the activation, so that the counts after the loop cover only its own
    // ticks.
    ClearTraces();

    // A slow sway: each tick moves a joint far less than kArrivedWithin, so
    // each answer reports the previous tick's target, reached or nearly.
    constexpr int kTicks = 300;
    // Empty on the first tick, so there is nothing to compare with until one set of targets has
    // gone out.
    JointTargets sent;
    auto next = servo::Clock::now();
    for (int tick = 0; tick < kTicks; ++tick) {
        // A swing of 8 degrees over 200 ticks moves at most 8 * 2 * pi / 200, about 0.25 degrees
        // or 7 units, in a tick. The left knee stays between -18 and -2 degrees, well inside its
        // limits of -90 to 10.
        const double sway = 8 * std::sin(tick * 2 * 3.14159265 / 200);
        const JointTargets targets = {{"left_knee", -10 + sway}, {"right_knee", 5 - sway}, {"left_elbow", 10 + sway}};
        const WriteReport write = loop.Write(targets);
        ASSERT_TRUE(write.ok()) << tick << ": " << write.refusal.value_or("");
        for (const JointSample& joint : loop.Read()) {
            // After a missed answer the sample may be an older one, so the comparison is left out
            // for that tick.
            if (sent.contains(joint.joint) && write.missed.empty()) {
                EXPECT_NEAR(joint.position, PositionOf(*loop.Of().JointNamed(joint.joint), sent.at(joint.joint)),
                            kArrivedWithin)
                        << joint.joint << " at tick " << tick;
            }
        }
        // Set only after the comparison, because the answers belong to the targets of the tick
        // before.
        sent = targets;
        // The next time is counted from the previous due time and not from now, so the work done
        // in a tick does not stretch the 10 ms period.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    // Two knees over 300 ticks make 600 frames, and the elbow makes 300. Each write sends one
    // position frame to each joint, and Read adds none.
    EXPECT_EQ(Acts(Sim("legs")).size(), static_cast<std::size_t>(2 * kTicks));
    EXPECT_EQ(Acts(Sim("arms")).size(), static_cast<std::size_t>(kTicks));
    const int lastKnee = PositionOf(*loop.Of().JointNamed("left_knee"), sent.at("left_knee"));
    EXPECT_EQ(loop.Lines()->Named("legs")->targets->LastOf(3), lastKnee) << "the line remembers the last target";

    // A target refused sends nothing.
    ClearTraces();
    // All targets are checked before any is sent: one knee beyond its limits also keeps the other
    // knee's target from going out.
    EXPECT_EQ(loop.Write({{"right_knee", 0}, {"left_knee", 50}}).refusal.value_or(""),
              "left_knee to 50 degrees: outside its limits_deg -90..10 degrees: nothing was sent");
    EXPECT_TRUE(AllActs().empty());

    // Missed answers are tolerated, kSilentAfter in a row fail the write, naming the joint.
    Sim("arms").SetFault(sim::Fault::NoAnswer);
    // Runs one short of the limit. If it were 3, misses 1 and 2 would still be ok and list the
    // elbow as missed, and the write after the loop would be the third and fail.
    for (int miss = 1; miss < servo::kSilentAfter; ++miss) {
        const WriteReport write = loop.Write(sent);
        ASSERT_TRUE(write.ok()) << miss;
        EXPECT_EQ(write.missed, std::vector<std::string>{"left_elbow"});
    }
    const WriteReport silent = loop.Write(sent);
    ASSERT_TRUE(silent.failure);
    EXPECT_EQ(silent.failure->joint, "left_elbow");
    EXPECT_EQ(silent.failure->line, "arms");
    EXPECT_EQ(silent.failure->status, servo::Status::NoAnswer);

    // Deactivating holds: nothing more is sent, and the ports are let go.
    ClearTraces();
    // Called without options, so the joints keep holding and none is let go.
    const DeactivateReport held = loop.Deactivate();
    EXPECT_TRUE(held.freed.empty());
    EXPECT_FALSE(loop.Active());
    EXPECT_TRUE(AllActs().empty());
    EXPECT_TRUE(loop.Write(sent).refusal);
    servo::PosixPort after;
    // Opening the same port again from here works only if the loop has released it.
    EXPECT_TRUE(after.Open(Sim("legs").PortName(), 1250000, Ports()).ok());
}

TEST_F(ControlLoopOnSims, DeactivateLetsTheJointsGoWhenAsked)
{
    StartBiped({ServoAt(3, 1250000), ServoAt(4, 1250000)}, {ServoAt(1, 625000)});
    ControlLoop loop(Biped(kRested));
    ASSERT_TRUE(loop.Activate({.lines = OnSimsRequest()}).ok());
    ClearTraces();
    const DeactivateReport freed = loop.Deactivate({.free = true});
    EXPECT_FALSE(freed.failure);
    // The names follow the robot's joint order over both lines, while each line's own trace shows
    // just the ids on it.
    EXPECT_EQ(freed.freed, (std::vector<std::string>{"left_knee", "right_knee", "left_elbow"}));
    EXPECT_EQ(Acts(Sim("legs")), (std::vector<std::string>{"free request ID 3", "free request ID 4"}));
    EXPECT_EQ(Acts(Sim("arms")), (std::vector<std::string>{"free request ID 1"}));
}

}  // namespace
}  // namespace torvane::robot
