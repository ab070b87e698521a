// Motions and group moves against virtual servos, several on one pty line.
#include <gtest/gtest.h>

#include <algorithm>

#include "SimLine.h"
#include "servo/Frames.h"
#include "servo/ParameterTable.h"
#include "servo/Silence.h"
#include "servo/motion/MotionLine.h"

namespace torvane::motion {

using servo::Describe;
using servo::kPositionBase;
using servo::kSilentAfter;
using servo::ParameterBlock;

namespace {

using namespace std::chrono_literals;

// The servos and the motions share this rate, so a play talks to the servos at the speed they
// listen at.
constexpr int kRate = 1250000;

class MotionOnTheLine : public servo::testing::OnTheLine {
protected:
    // Starts servo 3 and then servo 4, so Line().Servo(0) is the one with ID 3 and Servo(1) the
    // one with ID 4: the index is the place in this list, not the ID. With fourSilentAfter servo 4
    // stops answering after that many frames; with dropEvery one answer in that many is lost,
    // whichever servo gave it.
    void StartServos(std::optional<std::size_t> fourSilentAfter = std::nullopt, std::size_t dropEvery = 0)
    {
        sim::ServoConfig three = servo::testing::ServoAt(3, kRate);
        sim::ServoConfig four = servo::testing::ServoAt(4, kRate);
        four.seed = 7;
        four.silentAfterFrames = fourSilentAfter;
        Start({three, four}, servo::LineRules::Fast(200ms), false, dropEvery);
    }

    // The targets the servo heard, in order.
    std::vector<int> TargetsHeard(int id) const
    {
        // A target's frame is three bytes: the position command with the ID in it, then the value
        // in two parts of 7 bits, high part first. 7000 travels as 54 and 88, since 54 * 128 + 88
        // = 7000. Frames left unanswered count too, as the servo still heard them.
        std::vector<int> targets;
        for (const sim::TraceEntry& entry : line_->Trace())
            if (entry.kind == sim::TraceKind::FrameIn && entry.bytes.size() == 3 &&
                entry.bytes[0] == (kPositionBase | id))
                targets.push_back(entry.bytes[1] * 128 + entry.bytes[2]);
        return targets;
    }

    // Servo 3 goes up while servo 4 goes down, so both directions are covered. The speed of 100
    // differs from the 127 the servo starts with, so a test can see that it was set.
    static Motion Kneel()
    {
        Motion motion;
        motion.rate = kRate;
        motion.frames.push_back({"stand", 100, {{3, 7000}, {4, 8000}}, {}, {}, Ease::Linear});
        motion.frames.push_back({"kneel", 200, {{3, 9000}, {4, 6000}}, {{3, 100}}, {}, Ease::Smooth});
        return motion;
    }

    // Plays in real time, with a tick each 10 ms: the 200 ms frame of Kneel() takes 20 ticks.
    PlayReport Play(const Motion& motion, int loops = 1)
    {
        HeldLineOutput output(Session(), motion.rate);
        SteadyPlayClock clock;
        PlayOptions options;
        options.hz = 100;
        options.loops = loops;
        return PlayMotion(motion, output, clock, options);
    }

    // Counts by the wording of the simulator's trace. Should that wording change, the count falls
    // to 0, which the lower limit in the looping test catches.
    std::size_t AnswersLost() const
    {
        std::size_t lost = 0;
        for (const sim::TraceEntry& entry : line_->Trace())
            lost += entry.kind == sim::TraceKind::Event && entry.meaning.find(" lost (one in ") != std::string::npos;
        return lost;
    }
};

TEST_F(MotionOnTheLine, EachServoHearsItsTargetsInOrderEndingOnTheLastFrame)
{
    StartServos();
    const Motion motion = Kneel();
    ASSERT_TRUE(CheckMotionOnLine(Session(), motion).ok());
    // Drops what the check left in the trace, so the targets read from it are the play's.
    Line().ClearTrace();
    const PlayReport report = Play(motion);
    ASSERT_EQ(report.end, PlayEnd::Done) << Describe(report.status);

    for (const auto& [id, first, last] : {std::tuple{3, 7000, 9000}, std::tuple{4, 8000, 6000}}) {
        const std::vector<int> targets = TargetsHeard(id);
        ASSERT_GE(targets.size(), 2u) << "servo " << id;
        EXPECT_EQ(targets.front(), first) << "servo " << id;
        EXPECT_EQ(targets.back(), last) << "servo " << id;
        // Equal neighbours are fine; a step against the direction from first to last is not.
        for (std::size_t i = 1; i < targets.size(); ++i)
            EXPECT_TRUE(first < last ? targets[i] >= targets[i - 1] : targets[i] <= targets[i - 1])
                    << "servo " << id << " target " << i;
    }
    EXPECT_EQ(Line().Servo(0).target, 9000);
    EXPECT_EQ(Line().Servo(1).target, 6000);
    EXPECT_EQ(Line().Servo(0).speed, 100) << "the frame's speed was set";
    EXPECT_FALSE(Line().Servo(0).freeMode || Line().Servo(1).freeMode) << "the play let a servo go";
}

TEST_F(MotionOnTheLine, ATargetBeyondAServosLimitersIsRefusedWithNothingSent)
{
    StartServos();
    ParameterBlock block = *ParameterBlock::FromBytes(Line().Servo(1).block);
    // 6500 lies between servo 4's two targets, 8000 and 6000, so its first frame still fits and
    // the refusal must name the second.
    servo::EncodeParameter(block, servo::ParameterNamed("limit-low"), 6500);
    sim::Block bytes{};
    std::copy(block.Bytes().begin(), block.Bytes().end(), bytes.begin());
    Line().SetBlock(1, bytes);
    Line().ClearTrace();

    const LineCheck check = CheckMotionOnLine(Session(), Kneel());
    ASSERT_TRUE(check.refusal.has_value());
    EXPECT_NE(check.refusal->find("servo 4, frame 2 (\"kneel\"): position 6000"), std::string::npos) << *check.refusal;
    EXPECT_NE(check.refusal->find("6500.."), std::string::npos) << *check.refusal;
    EXPECT_TRUE(TargetsHeard(3).empty() && TargetsHeard(4).empty());

    // Servo 3's 7600 is a good target and comes first, so it stays unsent only if both targets are
    // checked before either goes out.
    const GroupMoveResult move = MoveGroup(Session(), kRate, {{{3, 7600}, {4, 6000}}, 50, std::nullopt});
    EXPECT_TRUE(move.check.refusal.has_value());
    EXPECT_TRUE(TargetsHeard(3).empty()) << "servo 3 moved although servo 4's target was refused";
    EXPECT_EQ(Line().Servo(0).speed, 127) << "the speed was set although the move was refused";
}

TEST_F(MotionOnTheLine, AServoThatFallsSilentStopsThePlayNamingIt)
{
    // Servo 4 takes its block read and a few targets, then says nothing more.
    StartServos(1 + 6);
    // The motion's one speed write goes to servo 3. One to servo 4 would use up a frame of its
    // allowance and leave five answered targets instead of six.
    const Motion motion = Kneel();
    ASSERT_TRUE(CheckMotionOnLine(Session(), motion).ok());
    const PlayReport report = Play(motion);
    EXPECT_EQ(report.end, PlayEnd::ServoFailed);
    EXPECT_EQ(report.failedId, 4);
    // The report counts frames from 0, so 1 is the frame that messages call frame 2.
    EXPECT_EQ(report.frame, 1u);
    EXPECT_EQ(report.status, servo::Status::NoAnswer);
    EXPECT_EQ(report.misses.at(4), kSilentAfter);
    // Six targets answered, then kSilentAfter sent in vain (the last tick's
    // again at once), and nothing to servo 3 after servo 4's last.
    EXPECT_EQ(TargetsHeard(4).size(), 6u + kSilentAfter);
    const std::vector<sim::TraceEntry> trace = line_->Trace();
    // Searches from the end of the trace, so a larger distance from rbegin means an earlier frame.
    const auto lastTo = [&](int id) {
        return std::find_if(trace.rbegin(), trace.rend(), [id](const sim::TraceEntry& entry) {
            return entry.kind == sim::TraceKind::FrameIn && entry.bytes.size() == 3 &&
                   entry.bytes[0] == (kPositionBase | id);
        });
    };
    EXPECT_GT(lastTo(3) - trace.rbegin(), lastTo(4) - trace.rbegin()) << "servo 3 got a target after 4 was given up";
}

TEST_F(MotionOnTheLine, ALoopingPlayRidesOverLostAnswersAndCountsThem)
{
    // One answer in 15 lost, whichever servo's: both servos lose some.
    StartServos(std::nullopt, 15);
    const Motion motion = Kneel();
    ASSERT_TRUE(CheckMotionOnLine(Session(), motion).ok());
    const PlayReport report = Play(motion, 8);
    ASSERT_EQ(report.end, PlayEnd::Done) << "servo " << report.failedId << ": " << Describe(report.status);
    // Makes sure there were losses to compare. In full, eight loops have 1 + 20 + 7 * 30 = 231
    // ticks of two targets, about 30 losses at one in 15, so 5 leaves room for ticks skipped on a
    // slow machine.
    ASSERT_GE(AnswersLost(), 5u);
    // Each lost answer must be counted as one miss. at() throws for a servo without an entry, so
    // both must have lost some.
    EXPECT_EQ(report.misses.at(3) + report.misses.at(4), static_cast<long>(AnswersLost()));
    EXPECT_EQ(Line().Servo(0).target, 9000);
    EXPECT_EQ(Line().Servo(1).target, 6000);
}

TEST_F(MotionOnTheLine, GroupMoveSetsLiveValuesAndFreeGroupTellsEachPosition)
{
    StartServos();
    // After the positions come the speed, 40, and the stretch, 70, which go to both servos.
    const GroupMoveResult move = MoveGroup(Session(), kRate, {{{3, 7600}, {4, 7400}}, 40, 70});
    ASSERT_TRUE(move.check.ok());
    ASSERT_FALSE(move.failedId);
    EXPECT_EQ(Line().Servo(0).target, 7600);
    EXPECT_EQ(Line().Servo(1).target, 7400);
    EXPECT_EQ(Line().Servo(1).speed, 40);
    EXPECT_EQ(Line().Servo(1).stretch, 70);

    const GroupMoveResult freed = FreeGroup(Session(), kRate, {3, 4});
    ASSERT_FALSE(freed.failedId);
    EXPECT_EQ(freed.reported.size(), 2u);
    EXPECT_TRUE(Line().Servo(0).freeMode && Line().Servo(1).freeMode);
}

}  // namespace
}  // namespace torvane::motion
