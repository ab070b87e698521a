// torvane pose: several servos let go, so they can be posed by hand, and the
// position each tells (the free request is the only way the line tells a
// position without moving the servo).
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

struct PoseArguments {
    IdListOption ids;
};

int Run(const PoseArguments& arguments, Context& context)
{
    const std::optional<std::vector<int>> ids = arguments.ids.Ids();
    const std::optional<int> rate = context.common().rate;
    torvane::Line& line = context.OpenLine();
    torvane::Group group = ids ? line.Group(*ids, rate) : line.EveryServo(rate);
    context.StopIfInterrupted();
    for (const auto& [id, position] : group.Free())
        context.output().Result(PositionJson(id, group.rate(), std::nullopt, position),
                                line.ServoAt(id, group.rate()).description() + ": free at " + PositionText(position));
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    auto arguments = std::make_shared<PoseArguments>();
    arguments->ids.AddTo(command, "the servos' IDs: a list of IDs and ranges, e.g. 3,4 or 0-5,9 (default: every servo "
                                  "a scan finds)");
    AddLineOptions(command, common);
    AddRateOption(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "pose",
        .summary = "let several servos go, to pose them by hand, and print their positions",
        .description = "let several servos go, so they can be posed by hand, and print their positions (the free "
                       "request is the only way the line tells a position without moving the servo)",
        .topic = Topic::Moving,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
