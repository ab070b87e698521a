// torvane load FILE: an .SVB file programmed into the servo, every value
// checked against its range first (one out of range refuses the file), the
// keys the file lacks filled with their defaults, or left as they are with
// --only-present.
#include <CLI/CLI.hpp>

#include <memory>

#include "ChangesReport.h"
#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"

namespace torvane::cli {
namespace {

struct LoadArguments {
    std::string file;
    bool dryRun = false;
    bool onlyPresent = false;
};

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

int Run(const LoadArguments& arguments, Context& context)
{
    const torvane::ParameterFile file = torvane::ReadParameterFile(arguments.file, arguments.onlyPresent);
    if (!file.filledWithDefaults.empty())
        Warn(arguments.file + ": the keys it lacks or cannot read are written with their defaults: " +
             Joined(file.filledWithDefaults) + " (--only-present leaves them as the servo has them)");
    torvane::Servo servo = context.FindServo();
    const torvane::LoadReport load = servo.Load(file, {.dryRun = arguments.dryRun});
    ReportChanges(servo, load.changes, arguments.dryRun, Json{{"file", arguments.file}}, context.output());
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    auto arguments = std::make_shared<LoadArguments>();
    command.add_option("FILE.SVB", arguments->file, "the .SVB file")->required();
    command.add_flag("--dry-run", arguments->dryRun, "print the changes; write nothing");
    command.add_flag("--only-present", arguments->onlyPresent, "change only the parameters the file has");
    AddServoOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "load",
        .summary = "program an .SVB file into the servo",
        .description = "program an .SVB file into the servo; a value out of its range refuses the whole file, keys "
                       "the file lacks take their defaults (listed first)",
        .topic = Topic::Settings,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
