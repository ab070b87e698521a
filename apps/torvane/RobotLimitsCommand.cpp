// torvane robot limits FILE: each joint's range written into its servo's
// limiters, so the servo guards it against whatever drives it by ID
// (torvane::Robot::WriteLimits: every block read first, then written behind
// the check-word guard).
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "RobotText.h"

namespace torvane::cli {
namespace {

// Passes the chosen joints and the dry-run flag to Robot::WriteLimits and reports the changes it
// returns. A dry run takes the same path as a real one: only the option differs, and the flag goes
// on to ReportLimits so that the report can tell them apart. Define binds the arguments that Run
// reads later.
struct LimitsArguments {
    std::string file;
    std::string joints;
    bool dryRun = false;
};

int Run(const LimitsArguments& arguments, Context& context)
{
    torvane::LimitsOptions options{.dryRun = arguments.dryRun};
    if (!arguments.joints.empty())
        options.joints = JointNamesOf("--joints", arguments.joints);
    torvane::Robot& robot = context.OpenRobot(arguments.file);
    // The last look for an interrupt in this command before WriteLimits may start to write to
    // servos.
    context.StopIfInterrupted();
    const std::vector<torvane::LimitsChange> changes = robot.WriteLimits(options);
    ReportLimits(context.output(), robot.Joints(), changes, arguments.dryRun);
    if (arguments.dryRun)
        context.output().TextOnly("dry run: every block was read; nothing was written");
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // The runner holds this pointer too, so the fields the parser writes to outlive Define.
    auto arguments = std::make_shared<LimitsArguments>();
    command.add_option("FILE", arguments->file, "the robot file (YAML)")->required();
    command.add_option("--joints", arguments->joints, "the joints, e.g. left_knee,right_knee (default: all)");
    command.add_flag("--dry-run", arguments->dryRun, "read every block and show what would be written; write nothing");
    AddRobotOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

// With no footer of its own, its help ends with the one the robot family shares.
const Registration kRegistered{{
        .name = "limits",
        .family = "robot",
        .summary = "write each joint's range into its servo's limiters, before and after shown",
        .description = "write each joint's range (its calibration narrowed by limits_deg, reverse honoured) into its "
                       "servo's limit-low and limit-high, so the servo guards it against whatever drives it by ID; "
                       "every block is read first and nothing is written when one fails",
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
