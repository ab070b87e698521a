// torvane robot setup FILE: servos fresh from the factory put on their joints
// one at a time, a person connecting each as asked (torvane::Robot::Setup).
// The conversation is on stderr, Enter on standard input; a joint in place is
// skipped, so running it again resumes.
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

// Runs Robot::Setup as one conversation with the person and reports which joints it placed and
// which it skipped. Run parses the joint names first, then opens the robot, then makes the
// PersonOnTerminal through which Setup asks for each servo. The steps on the servos all happen
// inside Setup, so the summary is printed only when that call has returned. Define supplies the
// arguments and the runner.
struct SetupArguments {
    std::string file;
    std::string joints;
};

// A comma goes before each name but the first, and no names give "none": a second run with both
// knees in place ends "placed now: none; already in place: left_knee, right_knee".
std::string NamesText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

int Run(const SetupArguments& arguments, Context& context)
{
    // Stays empty without --joints, which stands for all joints in the file's order, as the
    // option's text says.
    std::vector<std::string> joints;
    if (!arguments.joints.empty())
        joints = JointNamesOf("--joints", arguments.joints);
    torvane::Robot& robot = context.OpenRobot(arguments.file);
    PersonOnTerminal person(context.output());
    const torvane::SetupReport report = robot.Setup(person, joints);
    // The fields carry the lists themselves, so a joint list with nothing in it is an empty array
    // there and "none" only in the text.
    context.output().Result({{"robot", robot.name()}, {"placed", report.placed}, {"skipped", report.skipped}},
                            robot.name() + " is set up: placed now: " + NamesText(report.placed) +
                                    "; already in place: " + NamesText(report.skipped));
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // Has to outlive Define, since the parser fills it later; the runner's copy of the pointer
    // sees to that.
    auto arguments = std::make_shared<SetupArguments>();
    command.add_option("FILE", arguments->file, "the robot file (YAML)")->required();
    command.add_option("--joints", arguments->joints,
                       "the joints to set up, e.g. left_knee,right_knee (default: all, in the file's order)");
    AddRobotOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

// Run returns nothing but kDone, so the other statuses listed here reach the shell by another way
// than its return value.
std::string Footer()
{
    return "For each joint not in place it asks: \"Connect the servo for left_knee to line legs (COM9) and\n"
           "press Enter\", finds the one new servo on the line at any ID and rate, gives it the joint's ID,\n"
           "then the joint's rate, and checks it answers there. Enter is read from standard input, so a\n"
           "script can drive it. Placed joints may stay connected where their rate differs from the new\n"
           "servo's; where it is the same, it asks for the new servo alone on the line. A set-up stopped\n"
           "between the ID and the rate write is named and finished on the next run.\n"
           "\n"
           "Exit status: 0 done; 1 a servo did not answer, servos stand in the way (named), or standard\n"
           "input ended (the joint reached named); 2 wrong usage or a robot file that is not valid (nothing\n"
           "is sent); 3 a line's port could not be opened, failed or went away; 130 stopped by Ctrl+C, before\n"
           "a joint's ID write or after its rate write, never between them.";
}

// The registry copies this definition, but its string_views still point at the text given here.
// Literals last as long as the program; a string built at run time would not.
const Registration kRegistered{{
        .name = "setup",
        .family = "robot",
        .summary = "put factory servos on their joints' IDs and rates, one at a time",
        .description = "set a robot up from factory servos, one at a time: each joint in place is checked and "
                       "skipped, and for the next it asks for its servo to be connected, then gives the one new "
                       "servo the joint's ID and rate through the ID and rate changes with their safety rules",
        .define = Define,
        .footer = Footer,
        .ownExitStatuses = true,
}};

}  // namespace
}  // namespace torvane::cli
