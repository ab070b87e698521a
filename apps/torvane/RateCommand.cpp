// torvane rate [--set R]: the servo's bit rate, or a new one.
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

struct RateArguments {
    std::optional<int> newRate;
};

int Run(const RateArguments& arguments, Context& context)
{
    // It reports the servo's rate even when it writes none: the servo must have answered.
    torvane::Servo servo = context.FindAnsweringServo();
    const std::string subject = servo.description() + ": ";
    // Asking for the rate the servo already answers at is treated like asking for none: nothing is
    // sent to change it, and the result has no "previous".
    if (!arguments.newRate || *arguments.newRate == servo.rate()) {
        Json result = AddressJson(servo);
        result["written"] = false;
        context.output().Result(result, subject + (arguments.newRate
                                                           ? "answers at this rate already: nothing written"
                                                           : "answers at " + std::to_string(servo.rate()) + " bit/s"));
        return kDone;
    }
    const torvane::Change change = servo.ChangeRate(*arguments.newRate);
    // The address is taken again after the change, while the subject above was made before it and
    // describes the servo as it was found.
    Json result = AddressJson(servo);
    result["previous"] = change.before;
    result["written"] = true;
    context.output().Result(result, subject + "now answers at " + std::to_string(change.after) + " bit/s");
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // Shared with the runner, because CLI11 writes newRate only during the parse, when Define has
    // long returned.
    auto arguments = std::make_shared<RateArguments>();
    // The check takes its values from kRates and refuses others during the parse, before a servo
    // is looked for. The help text lists the rates by hand, so a change to kRates needs a change
    // here too.
    command.add_option("--set", arguments->newRate, "the new rate: 115200, 625000 or 1250000")
            ->check(CLI::IsMember(std::vector<int>(torvane::kRates.begin(), torvane::kRates.end())));
    AddServoOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "rate",
        .summary = "print the servo's bit rate, or change it",
        .description = "print the servo's bit rate, or change it (refused when its ID answers at the new rate)",
        .topic = Topic::Settings,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
