#include "LineState.h"
#include "api/Failures.h"
#include "servo/Angles.h"
#include "servo/Silence.h"
#include "torvane/torvane.hpp"

namespace torvane {

static_assert(servo::kSilentAfter == 5, "the public headers and the Python docstrings say five in a row");

struct Follow::State {
    std::shared_ptr<LineState> line;
    servo::ServoAddress servo;
    servo::Clock::duration period;
    std::optional<long long> left;
    servo::TimePoint start;
    servo::TimePoint next;
    servo::SilenceWatch silence;
};

torvane::Follow Servo::Follow(int hz, std::optional<long long> count)
{
    if (hz < 1 || hz > 10000)
        api::ThrowInvalidValue("hz " + std::to_string(hz) + " is outside 1..10000");
    if (count && *count < 0)
        api::ThrowInvalidValue("count " + std::to_string(*count) + " is negative");
    const auto start = servo::Clock::now();
    const auto period = std::chrono::duration_cast<servo::Clock::duration>(std::chrono::seconds(1)) / hz;
    return torvane::Follow(std::make_shared<torvane::Follow::State>(
            torvane::Follow::State{line_, {id_, rate_}, period, count, start, start, {}}));
}

std::optional<FollowSample> Follow::Next()
{
    State& state = *state_;
    if (state.left && *state.left == 0)
        return std::nullopt;
    for (;;) {
        const LineUse line = state.line->Use();
        state.line->ThrowIfStopped(!state.line->WaitUntil(state.next));
        const servo::Result<int> reported = line->Session().Free(state.servo);
        const auto now = servo::Clock::now();
        state.next = std::max(state.next + state.period, now);
        state.line->ForgetTargets({state.servo.id});
        switch (state.silence.Note(state.servo.id, reported.status)) {
        case servo::SilenceWatch::Verdict::Answered:
            if (state.left)
                --*state.left;
            return FollowSample{now - state.start, reported.value, servo::AngleOfPosition(reported.value)};
        case servo::SilenceWatch::Verdict::Missed:
            continue;
        case servo::SilenceWatch::Verdict::Failed:
            api::ThrowExchangeFailure(*state.line, state.servo, reported.status, reported.systemError,
                                      servo::DescribeTickFailure(reported.status, reported.systemError));
        }
    }
}

long Follow::misses() const
{
    const auto& misses = state_->silence.Misses();
    const auto found = misses.find(state_->servo.id);
    return found == misses.end() ? 0 : found->second;
}

}  // namespace torvane
