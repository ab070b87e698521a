// torvane follow: the free request at a steady pace (torvane::Follow), each
// answer one line of time, position and angle, until Ctrl+C (its normal end,
// status 0), --count or a reader that goes away.
#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>
#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

struct FollowArguments {
    // Used when --hz is not given; the option's help text repeats the number, so the two must
    // change together.
    int hz = 10;
    std::optional<int> count;
};

void PrintSample(Output& output, const torvane::Servo& servo, const torvane::FollowSample& sample)
{
    // Whole milliseconds are the common source of both forms: 12045 prints as 12.045 in text and
    // becomes the number 12.045 in JSON. The %03lld keeps the leading zero, without which 12.045
    // would read as 12.45.
    const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sample.time).count();
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%03lld,%d,%d", milliseconds / 1000, milliseconds % 1000, sample.position,
                  sample.angle);
    Json object = AddressJson(servo);
    object["time"] = static_cast<double>(milliseconds) / 1000.0;
    object["position"] = sample.position;
    object["angle"] = sample.angle;
    output.Result(object, text);
}

int Run(const FollowArguments& arguments, Context& context)
{
    // Stands outside the try block, so Ctrl+C during the search still ends the command as stopped;
    // status 0 is for a follow that had begun.
    torvane::Servo servo = context.FindServo();
    Output& output = context.output();
    output.TextOnly("time,position,angle");
    torvane::Follow follow = servo.Follow(arguments.hz, arguments.count);
    long samples = 0;
    try {
        // The reader is checked before each Next, so once it is known to be gone no further
        // request is made. An empty sample ends the loop too, as when --count is reached.
        while (!output.ReaderGone()) {
            const std::optional<torvane::FollowSample> sample = follow.Next();
            if (!sample)
                break;
            PrintSample(output, servo, *sample);
            ++samples;
        }
    } catch (const torvane::Stopped&) {
        // Ctrl+C: the end a follow is made for.
    }
    // Samples and misses together make the total: 97 lines printed and 3 misses read "3 of 100".
    // The warning comes after the stream, on stderr, and leaves the status at 0.
    if (const long missed = follow.misses(); missed > 0)
        Warn(servo.description() + ": " + std::to_string(missed) + " of " + std::to_string(samples + missed) +
             " requests went unanswered (each sent again on the next tick)");
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    auto arguments = std::make_shared<FollowArguments>();
    // The range is checked while parsing, so Follow does not get a pace of zero or less from here.
    command.add_option("--hz", arguments->hz, "positions a second, at most as many as the line answers (default 10)")
            ->check(CLI::Range(1, 10000));
    command.add_option("--count", arguments->count, "stop after this many positions")->check(CLI::Range(1, INT_MAX));
    AddServoOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "follow",
        .summary = "let the shaft go and stream its position until Ctrl+C",
        .description = "let the shaft go and stream time, position and angle (CSV, or JSON lines) until Ctrl+C or "
                       "--count; Ctrl+C is its normal end (status 0). A missed answer misses a line, five in a row "
                       "end it (status 1)",
        .topic = Topic::Moving,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
