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
#include "servo/session/FailureWords.h"

namespace torvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A servo that has not answered for this long ends the stream; shorter gaps
// (a glitch on the line) only miss lines.
constexpr std::chrono::seconds kSilenceLimit{1};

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
    Clock::time_point lastAnswer = start;
    int samples = 0;
    while (!Interrupted() && !output.ReaderGone() && (!invocation.count || samples < *invocation.count)) {
        const servo::Result<int> reported = line->Session().Free(servo);
        const Clock::time_point now = Clock::now();
        if (reported.ok()) {
            lastAnswer = now;
            PrintSample(output, servo, now - start, reported.value);
            ++samples;
        } else if (servo::IsPortDown(reported.status) || now - lastAnswer >= kSilenceLimit) {
            FailExchange(*line, servo, reported.status, reported.systemError);
        }
        // A late tick moves the schedule on rather than sending the next at
        // once: samples stay at least one period apart.
        next = next + period >= now ? next + period : now + period;
        SleepUntil(next);
    }
    return kDone;
}

}  // namespace torvane::cli
