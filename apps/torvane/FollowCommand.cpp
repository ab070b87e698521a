// torvane follow: the free request at a steady pace, each answer one line of
// time, position and angle, until Ctrl+C, --count or a reader that goes away.
#include <time.h>

#include <chrono>
#include <cstdio>

#include "Commands.h"
#include "Failure.h"
#include "Interruption.h"
#include "LineAccess.h"
#include "ServoText.h"
#include "servo/Angles.h"
#include "servo/Silence.h"
#include "servo/session/FailureWords.h"

namespace torvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Sleeps until `when`; a signal ends the sleep early.
void SleepUntil(Clock::time_point when)
{
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec deadline{static_cast<time_t>(since / 1'000'000'000), static_cast<long>(since % 1'000'000'000)};
    ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

void PrintSample(Output& output, const servo::ServoAddress& servo, Clock::duration sinceStart, int position)
{
    const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    const int angle = servo::AngleOfPosition(position);
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%03lld,%d,%d", milliseconds / 1000, milliseconds % 1000, position, angle);
    Json sample = AddressJson(servo);
    sample["time"] = static_cast<double>(milliseconds) / 1000.0;
    sample["position"] = position;
    sample["angle"] = angle;
    output.Result(sample, text);
}

}  // namespace

int RunFollow(const Invocation& invocation, Output& output)
{
    const auto line = OpenLineOrFail(invocation.common);
    const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
    output.TextOnly("time,position,angle");
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / invocation.hz;
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    servo::SilenceWatch silence;
    int samples = 0;
    while (!Interrupted() && !output.ReaderGone() && (!invocation.count || samples < *invocation.count)) {
        const servo::Result<int> reported = line->Session().Free(servo);
        const Clock::time_point now = Clock::now();
        // A missed answer only misses a line; the servo is given up on when silent.
        switch (silence.Note(servo.id, reported.status)) {
        case servo::SilenceWatch::Verdict::Answered:
            PrintSample(output, servo, now - start, reported.value);
            ++samples;
            break;
        case servo::SilenceWatch::Verdict::Missed:
            break;
        case servo::SilenceWatch::Verdict::Failed:
            FailExchange(*line, servo, reported.status, reported.systemError,
                         servo::DescribeTickFailure(reported.status, reported.systemError));
        }
        // A late tick moves the schedule on rather than sending the next at
        // once: samples stay at least one period apart.
        next = next + period >= now ? next + period : now + period;
        SleepUntil(next);
    }
    if (const auto missed = silence.Misses().find(servo.id); missed != silence.Misses().end())
        Warn(Naming(*line, servo) + ": " + std::to_string(missed->second) + " of " +
             std::to_string(samples + missed->second) + " requests went unanswered (each sent again on the next tick)");
    return kDone;
}

}  // namespace torvane::cli
