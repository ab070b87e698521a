// torvane id [--set N]: the servo's ID, or a new one.
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

struct IdArguments {
    // Empty when --set is absent, and Run then prints the ID and changes nothing. 0 is a valid new
    // ID, so no number could stand for "not given".
    std::optional<int> newId;
};

int Run(const IdArguments& arguments, Context& context)
{
    if (!arguments.newId) {
        const torvane::Servo servo = context.FindAnsweringServo();
        context.output().Result(AddressJson(servo), servo.description() + ": ID " + std::to_string(servo.id()));
        return kDone;
    }
    torvane::Servo servo = context.FindServo();
    // Taken before ChangeId, so the report names the servo as it was found and not by its new ID.
    const std::string subject = servo.description();
    const torvane::Change change = servo.ChangeId(*arguments.newId);
    // Equal values mean the servo had the ID already: --set 5 on servo 5 gives "written": false
    // and "has ID 5 already".
    const bool written = change.before != change.after;
    Json result = AddressJson(servo);
    result["previous"] = change.before;
    result["written"] = written;
    context.output().Result(
            result, subject + ": " +
                            (written ? "ID " + std::to_string(change.before) + " -> " + std::to_string(change.after)
                                     : "has ID " + std::to_string(change.after) + " already: nothing written"));
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // Shared, because the parser fills it after Define has returned and the runner reads it later
    // still; the runner's copy of the pointer keeps it alive, where a local would be gone.
    auto arguments = std::make_shared<IdArguments>();
    command.add_option("--set", arguments->newId, "the new ID, 0..31")->check(CLI::Range(0, torvane::kHighestId));
    AddServoOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "id",
        .summary = "print the servo's ID, or give it a new one",
        .description = "print the servo's ID, or give it a new one (refused while other servos answer at its rate, "
                       "or when the new ID answers at any rate)",
        .topic = Topic::Settings,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
