/*
 * Plays a motion as a stream of timed targets. Timeline turns frames into segments, Cursor steps
 * through their ticks, and Play::Run waits for each tick, sends the eased targets and then drops
 * ticks that time has overtaken. Tick times are offsets from one origin, so time lost in sending
 * does not add up. Play gathers the outcome in one report, which Ended completes whether the play
 * is done, stopped or failed. The option checks at the end keep the rate and tempo usable as
 * divisors.
 */
#include "servo/motion/Player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "servo/Silence.h"
#include "servo/motion/Easing.h"

namespace torvane::motion {

using servo::Result;
using servo::SilenceWatch;
using servo::TimePoint;

namespace {

using Nanos = std::chrono::nanoseconds;

// The longest sleep between two looks at the stop request.
constexpr Nanos kLongestSleep = std::chrono::milliseconds(10);

// One frame as played: from the targets before it to its own, over its time
// from the play's start.
struct Segment {
    std::size_t frame = 0;
    int loop = 0;
    ServoValues from;
    ServoValues to;
    Nanos start{0};
    Nanos end{0};
    Ease ease = Ease::Linear;
    bool atOnce = false;  // the play's first frame: its targets go out at once

    long TickCount(Nanos period) const
    {
        // Rounded up, so a last partial period gets its tick: 50 ms at a period of 20 ms makes 3
        // ticks.
        return atOnce ? 1 : static_cast<long>((end - start + period - Nanos(1)) / period);
    }
    Nanos TickTime(long tick, Nanos period) const
    {
        // Ticks fall at the end of their period, the last one cut to the segment's end: 50 ms at a
        // period of 20 ms gives 20, 40 and 50 ms after the start. The last fraction is thus
        // exactly 1, and the next segment's first tick does not repeat the same moment.
        return atOnce ? start : std::min(start + (tick + 1) * period, end);
    }
    double FractionAt(Nanos time) const
    {
        return atOnce ? 1.0 : std::chrono::duration<double>(time - start) / std::chrono::duration<double>(end - start);
    }
};

// The frames one after another, loop after loop, with the targets each ends on.
class Timeline {
public:
    Timeline(const Motion& motion, const PlayOptions& options) : motion_(&motion), options_(&options) {}

    bool Next(Segment& segment)
    {
        const std::size_t count = motion_->frames.size();
        const auto loop = static_cast<int>(played_ / count);
        if (count == 0 || (options_->loops > 0 && loop >= options_->loops))
            return false;
        const std::size_t index = played_ % count;
        const MotionFrame& frame = motion_->frames[index];
        segment.frame = index;
        segment.loop = loop;
        // Taken before the frame's positions are merged in, so it holds what the previous frame
        // ended on. It is empty for the play's first frame.
        segment.from = targets_;
        for (const auto& [id, position] : frame.positions)
            targets_[id] = position;
        // Includes the servos this frame leaves out; their targets are sent again on each of its
        // ticks.
        segment.to = targets_;
        segment.start = time_;
        // Tempo divides the time: 500 ms at tempo 2 lasts 250 ms. The floor of 1 ns keeps a
        // segment from being empty, which would leave it without ticks and make FractionAt divide
        // by zero.
        time_ += std::max(Nanos(1), Nanos(std::llround(frame.durationMs * 1e6 / options_->tempo)));
        segment.end = time_;
        segment.ease = frame.ease;
        // Holds for the first loop only; later loops ease from the last frame's targets into the
        // first frame.
        segment.atOnce = played_ == 0;
        ++played_;
        return true;
    }

private:
    const Motion* motion_;
    const PlayOptions* options_;
    std::size_t played_ = 0;
    ServoValues targets_;
    Nanos time_{0};
};

// A place in the play's ticks: a segment and one of its ticks.
struct Cursor {
    // Held by value, so a copied Cursor can look ahead without moving the original.
    Timeline timeline;
    Segment segment;
    long tick = 0;

    bool Advance(Nanos period)
    {
        if (++tick < segment.TickCount(period))
            return true;
        tick = 0;
        return timeline.Next(segment);
    }
    Nanos Time(Nanos period) const { return segment.TickTime(tick, period); }
};

class Play {
public:
    // Keeps references to its arguments, which must outlive Run. The report and the pending values
    // build up as it plays, so an object serves one run.
    Play(const Motion& motion, MotionOutput& output, PlayClock& clock, const PlayOptions& options,
         const StopAsked& stop, const PlayListener& listener)
        : motion_(motion),
          output_(output),
          clock_(clock),
          options_(options),
          stop_(stop),
          listener_(listener),
          period_(std::chrono::nanoseconds(1'000'000'000 / options.hz))
    {}

    PlayReport Run()
    {
        Cursor cursor{Timeline(motion_, options_), {}, 0};
        if (!cursor.timeline.Next(cursor.segment))
            return report_;
        // A given origin puts the play on the caller's time base; if it already lies in the past,
        // the first ticks are late and may be skipped.
        origin_ = options_.origin.value_or(clock_.Now());
        Enter(cursor.segment);
        for (;;) {
            const Nanos time = cursor.Time(period_);
            if (!WaitUntil(origin_ + time))
                return Ended(PlayEnd::Stopped);
            report_.frame = cursor.segment.frame;
            if (frameStartPending_ && !StartFrame(cursor.segment))
                return Ended(PlayEnd::ServoFailed);
            if (listener_.tickStarted)
                listener_.tickStarted({cursor.segment.frame, origin_ + time, clock_.Now()});
            // Timed from here so that meanTick leaves out the listener and the frame's speed and
            // stretch commands.
            const TimePoint sending = clock_.Now();
            if (!SendTick(cursor.segment, cursor.segment.FractionAt(time)))
                return Ended(PlayEnd::ServoFailed);
            sendingTime_ += clock_.Now() - sending;
            ++report_.ticks;
            report_.planned = cursor.segment.end;
            const Nanos end = cursor.segment.end;
            if (!AdvancePastLateTicks(cursor)) {
                // Matters when the play is a single frame: its one tick goes out at 0, yet a frame
                // of 800 ms still lasts its 800 ms before the servos may be freed.
                if (!WaitUntil(origin_ + end))
                    return Ended(PlayEnd::Stopped);
                if (!ConfirmLastTargets())
                    return Ended(PlayEnd::ServoFailed);
                return FreeAtEnd();
            }
        }
    }

private:
    // A frame's speed and stretch wait for its first tick; a frame whose
    // ticks were all skipped passes its values on to the next one sent.
    void Enter(const Segment& segment)
    {
        // Merges into what is still pending: where a skipped frame and this one both set a servo's
        // speed, the later value wins and is the only one sent.
        const MotionFrame& frame = motion_.frames[segment.frame];
        for (const auto& [id, value] : frame.speed)
            speed_[id] = value;
        for (const auto& [id, value] : frame.stretch)
            stretch_[id] = value;
        frameStartPending_ = true;
    }

    bool StartFrame(const Segment& segment)
    {
        // Reached only when one of the frame's ticks is really sent, so the listener does not hear
        // of a frame skipped whole.
        frameStartPending_ = false;
        if (listener_.frameStarted)
            listener_.frameStarted(segment.frame, segment.loop, clock_.Now() - origin_);
        for (const auto& [id, value] : speed_)
            if (!SendOnce(id, [&, id = id, value = value] { return Result<int>{output_.SetSpeed(id, value)}; }))
                return false;
        for (const auto& [id, value] : stretch_)
            if (!SendOnce(id, [&, id = id, value = value] { return Result<int>{output_.SetStretch(id, value)}; }))
                return false;
        speed_.clear();
        stretch_.clear();
        return true;
    }

    // To the next tick, and past those already overtaken by time; false at the end.
    bool AdvancePastLateTicks(Cursor& cursor)
    {
        if (!cursor.Advance(period_))
            return false;
        if (cursor.tick == 0)
            Enter(cursor.segment);
        const Nanos now = clock_.Now() - origin_;
        if (cursor.Time(period_) >= now)
            return true;
        ++report_.overruns;
        // Moves on only while the following tick is due as well, so the newest due tick is still
        // sent. With a period of 20 ms, the cursor at 20 and the time at 75, ticks 20 and 40 are
        // skipped and 60 goes out. At the end of the motion the copy fails to advance and the
        // cursor stays on the last tick, so the final targets are not lost.
        for (Cursor ahead = cursor; ahead.Advance(period_) && ahead.Time(period_) <= now; ahead = cursor) {
            cursor = ahead;
            ++report_.skipped;
            if (cursor.tick == 0)
                Enter(cursor.segment);
        }
        return true;
    }

    bool WaitUntil(TimePoint deadline)
    {
        // A late deadline skips the loop, so the stop request is looked at once more on return;
        // otherwise a play that keeps running late could not be stopped.
        for (TimePoint now = clock_.Now(); now < deadline; now = clock_.Now()) {
            if (stop_ && stop_())
                return false;
            // Sleeps in slices of at most 10 ms, or one period if shorter, so a long wait still
            // notices a stop request.
            clock_.SleepUntil(std::min(deadline, now + std::min(period_, kLongestSleep)));
        }
        return !(stop_ && stop_());
    }

    bool SendTick(const Segment& segment, double fraction)
    {
        for (const auto& [id, target] : segment.to) {
            const auto from = segment.from.find(id);
            // A servo without an earlier target has nothing to ease from and gets its target
            // outright.
            const int position =
                    from == segment.from.end() ? target : TargetBetween(from->second, target, fraction, segment.ease);
            const Result<int> sent = output_.SendTarget(id, position);
            // A missed answer counts as sent, since the servo may have taken the target all the
            // same.
            if (sent.ok() || servo::IsMissedAnswer(sent.status))
                report_.lastSent[id] = position;
            switch (silence_.Note(id, sent.status)) {
            case SilenceWatch::Verdict::Answered:
                unconfirmed_.erase(id);
                break;
            // A miss is not repeated here, because the next tick brings a newer target; it is only
            // noted for ConfirmLastTargets.
            case SilenceWatch::Verdict::Missed:
                unconfirmed_[id] = position;
                break;
            case SilenceWatch::Verdict::Failed:
                return Check(id, sent);
            }
        }
        return true;
    }

    // No later tick resends the last one: a servo that missed it hears its
    // target again now.
    bool ConfirmLastTargets()
    {
        for (const auto& [id, target] : unconfirmed_)
            if (!SendOnce(id, [&, id = id, target = target] { return output_.SendTarget(id, target); }))
                return false;
        unconfirmed_.clear();
        return true;
    }

    // A command that goes out once: again at once while the servo misses its answer.
    template <class Send>
    bool SendOnce(int id, const Send& send)
    {
        // Shares silence_ with SendTick, so misses of both kinds of command count towards the same
        // watch.
        return Check(id, servo::SendUntilHeard(silence_, id, send));
    }

    template <class T>
    bool Check(int id, const Result<T>& result)
    {
        if (result.ok())
            return true;
        report_.failedId = id;
        report_.status = result.status;
        report_.systemError = result.systemError;
        return false;
    }

    // Frees only servos that were sent a target. A stopped or failed play does not come through
    // here and leaves them holding.
    PlayReport FreeAtEnd()
    {
        if (options_.freeAtEnd)
            for (const auto& [id, target] : report_.lastSent)
                if (!SendOnce(id, [&, id = id] { return output_.Free(id); }))
                    return Ended(PlayEnd::ServoFailed);
        return Ended(PlayEnd::Done);
    }

    PlayReport Ended(PlayEnd end)
    {
        report_.end = end;
        report_.elapsed = clock_.Now() - origin_;
        report_.misses = silence_.Misses();
        report_.meanTick = report_.ticks > 0 ? sendingTime_ / report_.ticks : Nanos{0};
        return report_;
    }

    const Motion& motion_;
    MotionOutput& output_;
    PlayClock& clock_;
    const PlayOptions& options_;
    const StopAsked& stop_;
    const PlayListener& listener_;
    const Nanos period_;
    TimePoint origin_{};
    ServoValues speed_;
    ServoValues stretch_;
    bool frameStartPending_ = false;
    SilenceWatch silence_;
    ServoValues unconfirmed_;  // servo ID -> the target of its last tick, which it did not answer
    Nanos sendingTime_{0};  // what the ticks' commands took, all together
    PlayReport report_;
};

}  // namespace

TimePoint SteadyPlayClock::Now() { return servo::Clock::now(); }

void SteadyPlayClock::SleepUntil(TimePoint deadline) { std::this_thread::sleep_until(deadline); }

std::optional<OptionProblem> PlayOptionProblem(const PlayOptions& options)
{
    if (options.hz < 1 || options.hz > 1000)
        return OptionProblem{"hz", std::to_string(options.hz), "ticks a second are 1..1000"};
    // The finite check is needed for NaN, which would pass both comparisons.
    if (!std::isfinite(options.tempo) || options.tempo < 0.01 || options.tempo > 100) {
        char tempo[32];
        // %g keeps the value as short as a user would type it: 0.001, where std::to_string gives
        // 0.001000.
        std::snprintf(tempo, sizeof tempo, "%g", options.tempo);
        return OptionProblem{"tempo", tempo, "a tempo is 0.01..100 (2 plays twice as fast)"};
    }
    if (options.loops < 0)
        return OptionProblem{"loops", std::to_string(options.loops), "a count of loops, 0 for until stopped"};
    return std::nullopt;
}

std::optional<std::string> CheckPlayOptions(const PlayOptions& options, const PlayOptionNames& names)
{
    const auto problem = PlayOptionProblem(options);
    if (!problem)
        return std::nullopt;
    const std::string& name = problem->option == "hz"      ? names.hz
                              : problem->option == "tempo" ? names.tempo
                                                           : names.loops;
    // The name is joined to the value as it stands, so it must bring its own separator: "rate "
    // with 0 gives "rate 0: ticks a second are 1..1000".
    return name + problem->value + ": " + problem->problem;
}

// Expects options that pass PlayOptionProblem; hz and tempo are divided by without another check.
PlayReport PlayMotion(const Motion& motion, MotionOutput& output, PlayClock& clock, const PlayOptions& options,
                      const StopAsked& stop, const PlayListener& listener)
{
    return Play(motion, output, clock, options, stop, listener).Run();
}

}  // namespace torvane::motion
