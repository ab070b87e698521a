// The player's schedule on a clock of the test's own: each command costs
// what the test says, sleeps pass at once, so lateness and overruns are
// facts of the schedule, not of the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "servo/motion/Easing.h"
#include "servo/motion/Player.h"

namespace torvane::motion {

using servo::Result;
using servo::Status;
using servo::TimePoint;

namespace {

using namespace std::chrono_literals;
using Nanos = std::chrono::nanoseconds;

// Time stands still except in SleepUntil, which jumps to the deadline, and Pass, which the output
// calls to charge a command's cost. It starts at TimePoint{}, so SinceStart is also the time since
// the play began when the clock is new.
class TestClock : public PlayClock {
public:
    TimePoint Now() override { return now_; }
    // A deadline already behind leaves the clock alone; without the max, a late tick would turn
    // time back and hide its lateness.
    void SleepUntil(TimePoint deadline) override { now_ = std::max(now_, deadline); }
    void Pass(Nanos time) { now_ += time; }
    Nanos SinceStart() const { return now_ - TimePoint{}; }

private:
    TimePoint now_{};
};

struct Sent {
    enum Kind { Target, Speed, Stretch, Free } kind;
    int id;
    int value;
    Nanos at;  // when the command started
};

// Stands in for the line: it notes each command with its start time, lets the clock run on by the
// cost, and answers Ok unless the test has asked for a failure. The clock must be the one given to
// PlayMotion, or costs would not delay the schedule.
class RecordingOutput : public MotionOutput {
public:
    explicit RecordingOutput(TestClock& clock, Nanos cost = 0ns) : clock_(clock), cost_(cost) {}

    Result<int> SendTarget(int id, int target) override { return Record(Sent::Target, id, target); }
    Status SetSpeed(int id, int value) override { return Record(Sent::Speed, id, value).status; }
    Status SetStretch(int id, int value) override { return Record(Sent::Stretch, id, value).status; }
    Result<int> Free(int id) override { return Record(Sent::Free, id, 0); }

    std::vector<int> TargetsOf(int id) const
    {
        std::vector<int> targets;
        for (const Sent& sent : sent_)
            if (sent.kind == Sent::Target && sent.id == id)
                targets.push_back(sent.value);
        return targets;
    }
    std::vector<Sent> sent_;
    std::optional<std::size_t> failAfter;  // commands that succeed before every one fails
    // A command it holds true for is sent, but its answer is lost.
    std::function<bool(const Sent&)> missed;

private:
    // The order matters. A command past failAfter is turned down before it is noted and takes no
    // time, while one with a lost answer is noted and paid for first. The time is taken before the
    // cost is added, so it is the start. missed runs after the push, so a predicate that looks at
    // the output finds the present command already in it.
    Result<int> Record(Sent::Kind kind, int id, int value)
    {
        if (failAfter && sent_.size() >= *failAfter)
            return {Status::NoAnswer};
        sent_.push_back({kind, id, value, clock_.SinceStart()});
        clock_.Pass(cost_);
        if (missed && missed(sent_.back()))
            return {Status::NoAnswer};
        return {Status::Ok, value};
    }

    TestClock& clock_;
    Nanos cost_;
};

MotionFrame Frame(int durationMs, ServoValues positions, Ease ease = Ease::Linear)
{
    MotionFrame frame;
    frame.durationMs = durationMs;
    frame.positions = std::move(positions);
    frame.ease = ease;
    return frame;
}

// The base motion: 400, 200 and 100 ms, 700 ms in total. Servo 3 goes 7000, 8000, 7500; servo 4
// goes 8000, 6000 and is left out of the third frame, so it has to hold. The ease applies to the
// second frame.
Motion TwoServos(Ease ease = Ease::Linear)
{
    Motion motion;
    motion.rate = 1250000;
    motion.frames = {Frame(400, {{3, 7000}, {4, 8000}}), Frame(200, {{3, 8000}, {4, 6000}}, ease),
                     Frame(100, {{3, 7500}})};
    return motion;
}

// Takes the direction from the two end values and looks for a step against it; equal neighbours
// pass. Both ends are included, so `to` must be a valid index.
bool Monotonic(const std::vector<int>& values, std::size_t from, std::size_t to)
{
    const bool rising = values[to] >= values[from];
    for (std::size_t i = from; i < to; ++i)
        if (rising ? values[i + 1] < values[i] : values[i + 1] > values[i])
            return false;
    return true;
}

TEST(Player, SendsTheFirstFrameAtOnceThenTicksFromFrameToFrameEndingExactly)
{
    TestClock clock;
    RecordingOutput output(clock);
    const PlayReport report = PlayMotion(TwoServos(), output, clock, {});
    EXPECT_EQ(report.end, PlayEnd::Done);
    // One tick for the first frame, then 200 ms and 100 ms at 50 Hz.
    EXPECT_EQ(report.ticks, 1 + 10 + 5);
    EXPECT_EQ(report.overruns, 0);
    EXPECT_EQ(report.elapsed, 700ms);
    EXPECT_EQ(report.planned, 700ms);

    // One target per tick and servo: index 0 is the first frame, 1 to 10 the second at 420 to 600
    // ms, and 11 to 15 the third at 620 to 700 ms.
    const std::vector<int> three = output.TargetsOf(3);
    const std::vector<int> four = output.TargetsOf(4);
    ASSERT_EQ(three.size(), 16u);
    EXPECT_EQ(three[0], 7000);
    EXPECT_EQ(three[10], 8000);
    EXPECT_EQ(three[15], 7500);
    EXPECT_EQ(four[10], 6000);
    EXPECT_EQ(four[15], 6000) << "a servo left out of a frame holds its target";
    EXPECT_TRUE(Monotonic(three, 0, 10) && Monotonic(three, 10, 15) && Monotonic(four, 0, 10));
    // Index 5 is the tick at 500 ms, 100 of the frame's 200 ms: 7000 + 1000 / 2 = 7500.
    EXPECT_EQ(three[5], 7500) << "half way through the second frame";

    // Ticks in ID order, on the schedule: the second frame's first at 420 ms.
    EXPECT_EQ(output.sent_[0].id, 3);
    EXPECT_EQ(output.sent_[1].id, 4);
    EXPECT_EQ(output.sent_[2].at, 420ms);
    EXPECT_EQ(output.sent_.back().at, 700ms);
    for (const Sent& sent : output.sent_)
        EXPECT_EQ(sent.kind, Sent::Target) << "nothing but targets, never the free request";
}

TEST(Player, SmoothFrameStartsAndEndsSlowerThanALinearOne)
{
    TestClock linearClock;
    RecordingOutput linear(linearClock);
    PlayMotion(TwoServos(Ease::Linear), linear, linearClock, {});
    TestClock smoothClock;
    RecordingOutput smooth(smoothClock);
    PlayMotion(TwoServos(Ease::Smooth), smooth, smoothClock, {});

    const std::vector<int> l = linear.TargetsOf(3);
    const std::vector<int> s = smooth.TargetsOf(3);
    ASSERT_EQ(l.size(), s.size());
    // Servo 3 moves 1000 in ten ticks, so a linear step is 100; a smooth one must be smaller at
    // either end of the frame.
    EXPECT_LT(s[1] - s[0], l[1] - l[0]) << "first step";
    EXPECT_LT(s[10] - s[9], l[10] - l[9]) << "last step";
    EXPECT_EQ(s[5], l[5]) << "both are half way at half time";
    EXPECT_EQ(s[10], 8000);
    EXPECT_TRUE(Monotonic(s, 0, 10));
}

TEST(Player, SlowTicksAreCountedAndTheScheduleCatchesUpByTime)
{
    TestClock clock;
    // 2 servos at 15 ms a command: a 30 ms tick in a 20 ms period.
    RecordingOutput output(clock, 15ms);
    std::vector<TickStart> ticks;
    PlayListener listener;
    listener.tickStarted = [&ticks](const TickStart& tick) { ticks.push_back(tick); };
    const Motion motion = TwoServos();
    // The tick due at 420 ms ends at 450 ms, when the one due at 440 ms is already late. The
    // player has to leave ticks out to keep up, yet must still send the last frame's exact
    // targets.
    const PlayReport report = PlayMotion(motion, output, clock, {}, {}, listener);

    EXPECT_EQ(report.end, PlayEnd::Done);
    EXPECT_GT(report.overruns, 0);
    EXPECT_GT(report.skipped, 0);
    EXPECT_EQ(report.ticks + report.skipped, 16) << "every tick of the schedule was sent or skipped";
    EXPECT_EQ(report.meanTick, 30ms) << "what a tick takes tells the period the line holds";
    EXPECT_LE(report.elapsed - report.planned, 20ms + 30ms) << "within one tick and the last tick's own time";
    EXPECT_EQ(output.TargetsOf(3).back(), 7500);
    EXPECT_EQ(output.TargetsOf(4).back(), 6000);
    // Each tick's targets are those of its scheduled time, however late it started.
    for (std::size_t tick = 1; tick < ticks.size(); ++tick) {
        const Nanos scheduled = ticks[tick].scheduled - TimePoint{};
        EXPECT_EQ(scheduled % 20ms, 0ns);
        EXPECT_LT(ticks[tick].started - ticks[tick].scheduled, 30ms) << "late by more than one tick";
        // Each tick sent gives servo 3 one target, so the tick's index is also the index of its
        // target. The target must follow from the scheduled time: one due at 500 ms has the
        // fraction 0.5 and the target 7500, even if it started at 510 ms.
        if (ticks[tick].frame == 1) {
            const double fraction = std::chrono::duration<double>(scheduled - 400ms) / 200ms;
            EXPECT_EQ(output.TargetsOf(3)[tick], TargetBetween(7000, 8000, fraction, Ease::Linear));
        }
    }
}

TEST(Player, LoopsInterpolateBackToTheFirstFrameAndTempoScalesTime)
{
    TestClock clock;
    RecordingOutput output(clock);
    PlayOptions options;
    options.loops = 2;
    options.tempo = 2.0;
    // At tempo 2 the frames last 200, 100 and 50 ms, so 350 ms a loop. The 50 ms frame takes 3
    // ticks, as two periods of 20 ms do not reach its end. The first loop fills indexes 0 to 8;
    // the second needs 10 ticks for its first frame, since it now moves there, and arrives at
    // index 18.
    const PlayReport report = PlayMotion(TwoServos(), output, clock, options);
    EXPECT_EQ(report.elapsed, 700ms);  // twice 350 ms
    const std::vector<int> three = output.TargetsOf(3);
    // First loop: 1 + 5 + 3 ticks; the second starts from 7500 back to 7000 over 200 ms.
    ASSERT_EQ(three.size(), 9u + 10 + 5 + 3);
    EXPECT_EQ(three[8], 7500);
    EXPECT_TRUE(Monotonic(three, 8, 18));
    EXPECT_EQ(three[18], 7000);
    EXPECT_EQ(three.back(), 7500);
}

TEST(Player, SetsAFramesSpeedAndStretchBeforeItsFirstTarget)
{
    Motion motion = TwoServos();
    // The speed is for servo 4 and the stretch for servo 3, so finding the speed first shows that
    // the order goes by kind and not by ID.
    motion.frames[1].speed = {{4, 30}};
    motion.frames[1].stretch = {{3, 90}};
    TestClock clock;
    RecordingOutput output(clock);
    PlayMotion(motion, output, clock, {});
    const auto speed = std::find_if(output.sent_.begin(), output.sent_.end(),
                                    [](const Sent& sent) { return sent.kind == Sent::Speed; });
    ASSERT_NE(speed, output.sent_.end());
    EXPECT_EQ(speed - output.sent_.begin(), 2) << "after the first frame's targets, before the second's";
    EXPECT_EQ(speed->id, 4);
    EXPECT_EQ(speed->value, 30);
    EXPECT_EQ((speed + 1)->kind, Sent::Stretch);
    EXPECT_EQ((speed + 2)->kind, Sent::Target);
}

TEST(Player, StopsWithinOneTickWithoutFreeingAndFreesOnlyAtTheEndWhenAsked)
{
    TestClock clock;
    RecordingOutput output(clock);
    PlayOptions options;
    options.freeAtEnd = true;
    // Asked during the first frame's 400 ms wait.
    const auto stop = [&clock] { return clock.SinceStart() >= 130ms; };
    const PlayReport stopped = PlayMotion(TwoServos(), output, clock, options, stop);
    EXPECT_EQ(stopped.end, PlayEnd::Stopped);
    // The test clock jumps straight to a deadline, so a player that slept through the whole wait
    // at once would be at 400 ms here. It has to wait in steps of a tick at most and ask for the
    // stop between them.
    EXPECT_LE(clock.SinceStart(), 130ms + 20ms);
    EXPECT_EQ(output.sent_.size(), 2u);
    EXPECT_EQ(stopped.lastSent, (ServoValues{{3, 7000}, {4, 8000}}));

    TestClock endClock;
    RecordingOutput ended(endClock);
    // The same options without a stop: the play runs to its end, and the last two commands free
    // the servos.
    const PlayReport done = PlayMotion(TwoServos(), ended, endClock, options);
    EXPECT_EQ(done.end, PlayEnd::Done);
    ASSERT_GE(ended.sent_.size(), 2u);
    EXPECT_EQ(ended.sent_[ended.sent_.size() - 2].kind, Sent::Free);
    EXPECT_EQ(ended.sent_.back().kind, Sent::Free);
}

// One frame: its targets go out at once, and the whole play is the wait for its end.
TEST(Player, AStopDuringTheLastFramesWaitEndsStoppedWithNoServoFreed)
{
    Motion motion = TwoServos();
    motion.frames.resize(1);
    TestClock clock;
    RecordingOutput output(clock);
    PlayOptions options;
    options.freeAtEnd = true;
    // No targets are left to send, so the stop must be asked for in the closing wait as well, and
    // it must win over freeAtEnd.
    const PlayReport report =
            PlayMotion(motion, output, clock, options, [&clock] { return clock.SinceStart() >= 300ms; });
    EXPECT_EQ(report.end, PlayEnd::Stopped);
    EXPECT_LT(clock.SinceStart(), 400ms);
    ASSERT_EQ(output.sent_.size(), 2u);
    for (const Sent& sent : output.sent_)
        EXPECT_EQ(sent.kind, Sent::Target) << "a stopped play let a servo go";
}

TEST(Player, AServoThatStopsAnsweringEndsThePlayNamingItAndTheFrame)
{
    TestClock clock;
    RecordingOutput output(clock);
    // 23 commands succeed: 2 in the first frame, 20 in the second, and servo 3's first in the
    // third. From the 24th on both servos fail, but servo 4 starts to miss one command earlier, so
    // it is the one given up.
    output.failAfter = 2 + 2 * 10 + 1;  // fails on servo 4 in the third frame's first tick
    const PlayReport report = PlayMotion(TwoServos(), output, clock, {});
    EXPECT_EQ(report.end, PlayEnd::ServoFailed);
    EXPECT_EQ(report.failedId, 4);
    EXPECT_EQ(report.frame, 2u);
    EXPECT_EQ(report.status, Status::NoAnswer);
}

// Servo 4's answers lost at some ticks of the second frame (at 420, 440, ...
// 600 ms), the third frame's at 620 .. 700 ms.
struct LostAnswers {
    const char* what;
    std::function<bool(Nanos at)> lostAt;
    PlayEnd end;
    long misses;

    // gtest finds this by the argument's type and prints the case's words; without it the struct
    // would show as raw bytes.
    friend void PrintTo(const LostAnswers& lost, std::ostream* out) { *out << lost.what; }
};

class PlayerMisses : public ::testing::TestWithParam<LostAnswers> {};

TEST_P(PlayerMisses, AServoIsGivenUpOnlyAfterMissingFiveInARow)
{
    const LostAnswers& lost = GetParam();
    TestClock clock;
    RecordingOutput output(clock);
    output.missed = [&](const Sent& sent) { return sent.id == 4 && lost.lostAt(sent.at); };
    // Not const, because operator[] on the misses adds a 0 for a servo without an entry.
    PlayReport report = PlayMotion(TwoServos(), output, clock, {});
    EXPECT_EQ(report.end, lost.end);
    EXPECT_EQ(report.misses[4], lost.misses);
    // A servo that answered each time has no entry at all, not one of 0.
    EXPECT_FALSE(report.misses.contains(3));
    if (lost.end == PlayEnd::Done) {
        EXPECT_EQ(report.ticks, 16) << "a miss costs no tick";
        EXPECT_EQ(output.TargetsOf(4).back(), 6000);
    } else {
        EXPECT_EQ(report.failedId, 4);
        EXPECT_EQ(report.frame, 1u);
        EXPECT_EQ(report.status, Status::NoAnswer);
        EXPECT_EQ(output.sent_.back().id, 4) << "servo 3 was sent more after servo 4 was given up";
        // The fifth miss in a row that began at 440 ms: 440, 460, 480, 500, 520.
        EXPECT_EQ(output.sent_.back().at, 520ms);
    }
}

// The misses must come in a row to end the play; an answer starts the count again. "four in a row"
// is answered at 520 ms, one short of the limit. "every other" misses at 440, 480, 520, 560, 600,
// 640 and 680 ms, seven in total but no two together, so the play is done. "from then on" ends
// after 5, as nothing more is sent.
INSTANTIATE_TEST_SUITE_P(
        Player, PlayerMisses,
        ::testing::Values(
                LostAnswers{"one", [](Nanos at) { return at == 440ms; }, PlayEnd::Done, 1},
                LostAnswers{"four in a row", [](Nanos at) { return at >= 440ms && at <= 500ms; }, PlayEnd::Done, 4},
                LostAnswers{"every other", [](Nanos at) { return at > 400ms && at % 40ms == 0ms; }, PlayEnd::Done, 7},
                LostAnswers{"five in a row", [](Nanos at) { return at >= 440ms && at <= 520ms; }, PlayEnd::ServoFailed,
                            5},
                LostAnswers{"from then on", [](Nanos at) { return at >= 440ms; }, PlayEnd::ServoFailed, 5}),
        [](const auto& info) {
            // gtest takes no spaces in a test's name, so the case's words are joined by "_".
            std::string name = info.param.what;
            std::replace(name.begin(), name.end(), ' ', '_');
            return name;
        });

TEST(Player, ACommandSentOnceIsSentAgainAtOnceWhenItsAnswerIsLost)
{
    Motion motion = TwoServos();
    motion.frames[1].speed = {{4, 30}};
    TestClock clock;
    RecordingOutput output(clock);
    PlayOptions options;
    options.freeAtEnd = true;
    // The first speed write, the last tick and the first free request to servo 4 lose their answers.
    std::set<Sent::Kind> lostOnce{Sent::Speed, Sent::Free};
    // Commands cost nothing here, so the last target and its repeat both start at 700 ms and time
    // cannot tell them apart. The count can: the present target is already noted, so it is the
    // 16th the first time and the 17th when sent again. For the other kinds, erase returns 1 just
    // once, so the first speed write or free request is lost and its repeat is answered.
    output.missed = [&](const Sent& sent) {
        if (sent.id != 4)
            return false;
        if (sent.kind == Sent::Target)
            return sent.at == 700ms && output.TargetsOf(4).size() == 16;
        return lostOnce.erase(sent.kind) == 1;
    };
    PlayReport report = PlayMotion(motion, output, clock, options);
    EXPECT_EQ(report.end, PlayEnd::Done);
    // One miss each for the speed, the last target and the free request; the repeats are answered
    // and add none.
    EXPECT_EQ(report.misses[4], 3);
    std::vector<Sent::Kind> toFour;
    for (const Sent& sent : output.sent_)
        if (sent.id == 4 && sent.kind != Sent::Target)
            toFour.push_back(sent.kind);
    EXPECT_EQ(toFour, (std::vector<Sent::Kind>{Sent::Speed, Sent::Speed, Sent::Free, Sent::Free}));
    const std::vector<int> four = output.TargetsOf(4);
    ASSERT_EQ(four.size(), 17u) << "the last tick's target once more";
    EXPECT_EQ(four[15], 6000);
    EXPECT_EQ(four[16], 6000);
}

}  // namespace
}  // namespace torvane::motion
