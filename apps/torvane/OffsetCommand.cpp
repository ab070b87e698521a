// torvane offset [--set N]: the neutral offset, read or written on its own.
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

const char* const kOffset = "offset";

struct OffsetArguments {
    std::optional<int> newOffset;
};

// Without a new offset it asks the servo and returns. With one it hands the value to Set and
// reports from the changes that come back.
int Run(const OffsetArguments& arguments, Context& context)
{
    torvane::Servo servo = context.FindServo();
    Json result = AddressJson(servo);
    if (!arguments.newOffset) {
        const int offset = servo.Get(kOffset);
        result["offset"] = offset;
        context.output().Result(result, servo.description() + ": offset " + std::to_string(offset));
        return kDone;
    }
    const int offset = *arguments.newOffset;
    // An empty set of changes is read as nothing written, and the previous value is then the one
    // asked for. Only otherwise is at() reached, which throws when the key is missing. With --set
    // 5 over an offset of 2, before is 2 and the line ends in "offset 2 -> 5".
    const torvane::Changes changes = servo.Set({{kOffset, offset}});
    const bool written = !changes.empty();
    const int previous = written ? changes.at(kOffset).before : offset;
    result["offset"] = offset;
    result["previous"] = previous;
    result["written"] = written;
    context.output().Result(result,
                            servo.description() + ": " +
                                    (written ? "offset " + std::to_string(previous) + " -> " + std::to_string(offset)
                                             : "offset " + std::to_string(offset) + " already: nothing written"));
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // CLI11 holds a reference to newOffset and fills it during the parse, after Define has
    // returned, so the runner shares ownership to keep it alive.
    auto arguments = std::make_shared<OffsetArguments>();
    const torvane::ParameterInfo& offset = torvane::ParameterNamed(kOffset);
    // The help text and the check take their limits from the same parameter entry, and both ends
    // are allowed.
    command.add_option("--set", arguments->newOffset,
                       "the new offset, " + std::to_string(offset.min) + ".." + std::to_string(offset.max))
            ->check(CLI::Range(offset.min, offset.max));
    AddServoOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "offset",
        .summary = "print the neutral offset, or write a new one",
        .topic = Topic::Settings,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
