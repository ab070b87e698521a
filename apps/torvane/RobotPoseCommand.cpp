// torvane robot pose FILE: every joint's angle, told by its servo let go (the
// only way the line tells a position without moving a servo: a loaded joint
// sags), so it is asked for first: Enter on a terminal, --yes off one.
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "PersonOnTerminal.h"
#include "Registry.h"
#include "RobotText.h"

namespace torvane::cli {
namespace {

struct PoseArguments {
    std::string file;
    std::string joints;
    bool yes = false;
};

// Nothing goes free unless the user said so: off a terminal, --yes says it
// before any port is opened.
void RefuseUnasked(const PoseArguments& arguments)
{
    if (!arguments.yes && !PersonOnTerminal::PersonThere())
        ThrowError({.kind = ErrorKind::InvalidValue,
                    .status = "invalid-value",
                    .problem = "robot pose lets the joints' servos go to read their angles, and nothing asked for "
                               "it; nothing was sent",
                    .hint = Hint::AskToFree});
}

// On a terminal, Enter says it.
void AskToFree(const PoseArguments& arguments, Output& output)
{
    if (arguments.yes)
        return;
    PersonOnTerminal person(output);
    if (person.AwaitEnter("The joints' servos go free to tell their angles: a loaded joint sags. Support the robot "
                          "and press Enter (Ctrl+C: nothing is sent)") == torvane::Reply::InputEnded)
        Fail(ErrorKind::Refused, "input-ended", "standard input ended before Enter: nothing was sent");
    Context::StopIfInterrupted();
}

int Run(const PoseArguments& arguments, Context& context)
{
    torvane::PoseOptions options{.free = true};
    if (!arguments.joints.empty())
        options.joints = JointNamesOf("--joints", arguments.joints);
    RefuseUnasked(arguments);
    torvane::Robot& robot = context.OpenRobot(arguments.file);
    AskToFree(arguments, context.output());
    const torvane::JointAngles pose = robot.Pose(options);
    const std::vector<torvane::JointInfo> joints = robot.Joints();
    for (const torvane::JointInfo& joint : joints) {
        const auto angle = pose.find(joint.name);
        if (angle == pose.end())
            continue;
        Json result = JointJson(joint);
        result["degrees"] = angle->second;
        result["calibrated"] = joint.calibrated;
        context.output().Result(result, joint.name + ": " + DegreesText(angle->second) + " (free" +
                                                (joint.calibrated ? "" : "; uncalibrated: from 7500") + ")");
    }
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    auto arguments = std::make_shared<PoseArguments>();
    command.add_option("FILE", arguments->file, "the robot file (YAML)")->required();
    command.add_option("--joints", arguments->joints, "the joints to read, e.g. left_knee,right_knee (default: all)");
    command.add_flag("--yes", arguments->yes,
                     "let the servos go without asking (needed off a terminal; a loaded joint sags)");
    AddRobotOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "pose",
        .family = "robot",
        .summary = "let the joints go and print their angles in degrees",
        .description = "let every joint's servo go and print its angle in degrees (the free request is the only way "
                       "the line tells a position without moving a servo: a loaded joint sags). On a terminal it "
                       "asks for Enter first; off a terminal it needs --yes, else nothing is sent",
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
