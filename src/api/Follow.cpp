/*
 * Frees one servo again and again at a set pace and hands out each position it reports.
 * Servo::Follow checks the arguments and lays down the schedule; each Next waits for its turn,
 * makes the exchange, and tries again within the same call after a missed answer.
 */
#include "LineImpl.h"
#include "Throw.h"
#include "servo/Angles.h"
#include "servo/Silence.h"
#include "servo/session/FailureWords.h"
#include "torvane/Line.hpp"

namespace torvane {

static_assert(servo::kSilentAfter == 5, "the public headers and the Python docstrings say five in a row");

struct Follow::State {
    std::shared_ptr<Line::Impl> line;
    session::ServoAddress servo;
    servo::Clock::duration period;
    // Samples still to give; no value means no end.
    std::optional<long long> left;
    servo::TimePoint start;
    servo::TimePoint next;
    servo::SilenceWatch silence;
};

Follow::Follow(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The moves and the destructor are defined here, where State is complete, as the unique_ptr needs
// that to delete it.
Follow::Follow(Follow&&) noexcept = default;

Follow& Follow::operator=(Follow&&) noexcept = default;

Follow::~Follow() = default;

torvane::Follow Servo::Follow(int hz, std::optional<long long> count)
{
    if (hz < 1 || hz > 10000)
        api::ThrowInvalidValue("hz " + std::to_string(hz) + " is outside 1..10000");
    if (count && *count < 0)
        api::ThrowInvalidValue("count " + std::to_string(*count) + " is negative");
    const auto start = servo::Clock::now();
    // Converted to clock ticks before dividing: at 3 Hz whole seconds would give 0, nanosecond
    // ticks give 333333333.
    const auto period = std::chrono::duration_cast<servo::Clock::duration>(std::chrono::seconds(1)) / hz;
    return torvane::Follow(std::make_unique<torvane::Follow::State>(
            torvane::Follow::State{line_, {id_, rate_}, period, count, start, start, {}}));
}

std::optional<FollowSample> Follow::Next()
{
    if (!state_)
        api::ThrowLineClosed({});
    State& state = *state_;
    if (state.left && *state.left == 0)
        return std::nullopt;
    for (;;) {
        const api::LineUse line = state.line->Use();
        state.line->ThrowIfStopped(!state.line->WaitUntil(state.next));
        const servo::Result<int> reported = line->Session().Free(state.servo);
        const auto now = servo::Clock::now();
        // A late exchange shifts the schedule instead of causing a burst. With a 10 ms period and
        // a turn due at 100 ms, ending at 104 makes the next 110, ending at 125 makes it 125.
        state.next = std::max(state.next + state.period, now);
        // A freed servo no longer holds its target, and the memory is cleared even without an
        // answer, since the command may have arrived.
        state.line->Targets().Forget({state.servo.id});
        switch (state.silence.Note(state.servo.id, reported.status)) {
        case servo::SilenceWatch::Verdict::Answered:
            if (state.left)
                --*state.left;
            return FollowSample{now - state.start, reported.value, servo::AngleOfPosition(reported.value)};
        // A miss leaves `left` alone, so the count is one of samples given, not of attempts.
        case servo::SilenceWatch::Verdict::Missed:
            continue;
        case servo::SilenceWatch::Verdict::Failed:
            api::ThrowExchangeFailure(state.line->port, state.servo, reported.status, reported.systemError,
                                      servo::DescribeTickFailure(reported.status, reported.systemError));
        }
    }
}

long Follow::misses() const
{
    if (!state_)
        return 0;
    const auto& misses = state_->silence.Misses();
    const auto found = misses.find(state_->servo.id);
    return found == misses.end() ? 0 : found->second;
}

}  // namespace torvane
