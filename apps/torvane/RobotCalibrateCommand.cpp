// torvane robot calibrate FILE: each joint's zero and range recorded by hand
// (torvane::Robot::Calibrate) into the calibration file beside the robot
// file: the joints go limp once the person is ready, the zero pose is taken
// on Enter, then the ranges while the person moves each joint, with a live
// table, until Enter.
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

// Turns the parsed arguments into one call of Robot::Calibrate and reports what came back. Define
// binds the options to a shared CalibrateArguments and returns a runner, which calls Run once
// parsing has filled it. Run settles the options before it opens the robot, gives Calibrate a
// PersonOnTerminal to talk through, then reports the recorded joints, refusals, warnings, limits
// and a closing summary, in that order. Of all this only the refusals change the status Run
// returns.
struct CalibrateArguments {
    std::string file;
    std::string joints;
    bool zeroOnly = false;
    bool writeLimits = false;
};

// The separator goes in front of a name only when the text already holds one, so no comma is left
// over: left_knee and right_knee give "left_knee, right_knee". An empty list gives "none", so the
// summary in Run still reads as a sentence when nothing was recorded or freed.
std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

void ReportRecorded(Output& output, const torvane::RecordedJoint& joint)
{
    const torvane::CalibrationEntry& entry = joint.entry;
    // Result takes the record in two forms, named fields and a line of text: zero 7480, low 5200
    // and high 7900 for left_knee read "left_knee: zero 7480, range 5200..7900". The time, line,
    // ID and rate are in the fields only.
    output.Result({{"joint", joint.joint},
                   {"zero", entry.zero},
                   {"low", entry.low},
                   {"high", entry.high},
                   {"when", entry.when},
                   {"line", entry.line},
                   {"id", entry.id},
                   {"rate", entry.rate}},
                  joint.joint + ": zero " + std::to_string(entry.zero) + ", range " + std::to_string(entry.low) + ".." +
                          std::to_string(entry.high));
}

int Run(const CalibrateArguments& arguments, Context& context)
{
    torvane::HandCalibrationOptions options{.zeroOnly = arguments.zeroOnly, .writeLimits = arguments.writeLimits};
    // Without --joints the list keeps its default, which the option's text gives as all joints.
    // The names are parsed before OpenRobot, so a list that JointNamesOf refuses ends the command
    // before the robot is opened.
    if (!arguments.joints.empty())
        options.joints = JointNamesOf("--joints", arguments.joints);
    torvane::Robot& robot = context.OpenRobot(arguments.file);
    PersonOnTerminal person(context.output());
    const torvane::HandCalibrationReport report = robot.Calibrate(person, options);
    const torvane::CalibrationRecord& record = report.calibration;
    Output& output = context.output();
    for (const torvane::RecordedJoint& joint : record.recorded)
        ReportRecorded(output, joint);
    for (const std::string& refused : record.refused)
        Warn(refused);
    for (const std::string& warning : record.warnings)
        Warn(warning);
    // The limits may be absent from the report, so they are tested before they are dereferenced.
    // The false stands where robot limits passes its dry-run flag: these changes are reported as
    // made.
    if (report.limits)
        ReportLimits(output, robot.Joints(), *report.limits, false);
    std::vector<std::string> recorded;
    for (const torvane::RecordedJoint& joint : record.recorded)
        recorded.push_back(joint.joint);
    output.Result({{"file", record.file.string()},
                   {"recorded", recorded},
                   {"refused", record.refused},
                   {"warnings", record.warnings},
                   {"freed", record.freed}},
                  "calibration of " + Joined(recorded) + " written to " + record.file.string() +
                          "; free: " + Joined(record.freed));
    // One refused joint is enough for status 1, even though the others are recorded and the
    // summary above has named the file. Warnings leave the status alone.
    return record.refused.empty() ? kDone : 1;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // Parsing comes after Define has returned, so the options cannot be bound to a local variable.
    // The parser writes into these fields by reference, and the runner's copy of the pointer keeps
    // them alive.
    auto arguments = std::make_shared<CalibrateArguments>();
    command.add_option("FILE", arguments->file, "the robot file (YAML)")->required();
    command.add_option("--joints", arguments->joints,
                       "the joints to calibrate, e.g. left_knee,right_knee (default: all); the others' entries "
                       "are kept");
    command.add_flag("--zero-only", arguments->zeroOnly, "record the zeros only, keep the ranges");
    command.add_flag("--write-limits", arguments->writeLimits,
                     "at the end, write the new ranges into the servos' limiters (as torvane robot limits)");
    AddRobotOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

// Run itself returns kDone or 1; the other statuses told here do not come from its return value. A
// change to its last line has to be matched in this text.
std::string Footer()
{
    return "The calibration is JSON beside the robot file (biped.calibration.json, or where the robot file's\n"
           "calibration: names it), written by torvane only: replaced at once, locked while a calibration\n"
           "runs, the other joints' entries kept. Each entry names the robot, line, ID and rate it was made\n"
           "for; one made for another robot or address is reported and not applied. A servo has no serial\n"
           "number: calibrate a joint again after changing its servo. On a terminal the range step shows a\n"
           "live table; off a terminal it prints a line whenever a joint's range grows (with --json, on stdout).\n"
           "\n"
           "Exit status: 0 done; 1 a servo did not answer, standard input ended (nothing recorded), or a\n"
           "joint's zero was refused (the others recorded); 2 wrong usage, a robot or calibration file that\n"
           "is not valid or is another robot's, or a calibration already running; 3 a line's port could not\n"
           "be opened, failed or went away; 130 stopped by Ctrl+C (nothing recorded; the servos stay free).";
}

const Registration kRegistered{{
        .name = "calibrate",
        .family = "robot",
        .summary = "record each joint's zero and range by hand into the calibration file",
        .description = "calibrate by hand: the joints go limp once you are ready, the zero pose is recorded on "
                       "Enter, then each joint's range while you move it through it, until Enter",
        .define = Define,
        .footer = Footer,
        .ownExitStatuses = true,
}};

}  // namespace
}  // namespace torvane::cli
