// torvane robot check FILE: every line opened, every joint's servo looked for
// at its ID and rate and nowhere else on its line, and the servos that are
// no joint listed (torvane::Robot::Check: reads only).
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

// Asks Robot::Check for one finished report and then only formats it. Run reports the joints
// first, then the lines, then a summary that groups the joints not in place by their state. The
// helpers above it build each joint's and line's result in two forms from the same data, a JSON
// object and a line of text. The exit status is the report's own, so nothing decided while
// printing can change it. Define sets up the storage for the arguments and returns the runner that
// calls Run.
struct CheckArguments {
    std::string file;
};

Json AddressesJson(const std::vector<torvane::ServoAddress>& addresses)
{
    // Made an array from the start: a default Json value is null, so an empty list of addresses
    // would otherwise come out as null instead of [].
    Json list = Json::array();
    for (const torvane::ServoAddress& address : addresses)
        list.push_back(AddressJson(address.id, address.rate));
    return list;
}

// "servo 3 at 1250000 bit/s, servo 7 at 115200 bit/s"; "none"
std::string AddressesText(const std::vector<torvane::ServoAddress>& addresses)
{
    std::string text;
    for (const torvane::ServoAddress& address : addresses)
        text += (text.empty() ? "" : ", ") +
                ("servo " + std::to_string(address.id) + " at " + std::to_string(address.rate) + " bit/s");
    return text.empty() ? "none" : text;
}

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// a state is added. NotChecked leaves the switch for the last return, which also gives the
// function a value on every path.
std::string StateText(const torvane::JointCheck& joint)
{
    switch (joint.state) {
    case torvane::JointState::InPlace:
        return "in place";
    case torvane::JointState::Missing:
        // An answer that was no servo's does not make the joint present: it stays missing, and the
        // answer is quoted in brackets as a clue.
        return "missing: nothing answered at its ID and rate" +
               (joint.badAnswer.empty() ? "" : " (an answer came that was no servo's: " + joint.badAnswer + ")");
    case torvane::JointState::InTheWay:
        // For a joint with ID 3 that also answers at 115200, the brackets hold "servo 3 at 115200
        // bit/s".
        return "in the way: its ID also answers at another rate (" + AddressesText(joint.sameIdElsewhere) +
               "), so a command at its ID is not the joint's alone";
    case torvane::JointState::NotChecked:
        break;
    }
    return "not checked: its line failed";
}

void ReportJoint(Output& output, const torvane::JointCheck& joint)
{
    Json result = {{"joint", joint.joint}, {"line", joint.line}, {"port", joint.port},
                   {"id", joint.id},       {"rate", joint.rate}, {"state", torvane::JointStateName(joint.state)}};
    // This key and bad_answer are left out when there is nothing to tell, so a reader of the JSON
    // has to take a missing key as none.
    if (!joint.sameIdElsewhere.empty())
        result["same_id_elsewhere"] = AddressesJson(joint.sameIdElsewhere);
    if (!joint.badAnswer.empty())
        result["bad_answer"] = joint.badAnswer;
    output.Result(result, joint.joint + " (line " + joint.line + ", servo " + std::to_string(joint.id) + " at " +
                                  std::to_string(joint.rate) + " bit/s): " + StateText(joint));
}

void ReportLine(Output& output, const torvane::LineCheck& line)
{
    Json result = {{"line", line.line},
                   {"port", line.port},
                   {"found", AddressesJson(line.found)},
                   {"not_joints", AddressesJson(line.notJoints)}};
    std::string text = "line " + line.line + " (" + line.port + "): ";
    // The text gives either the failure or the servos found, so a failed line is not shown as one
    // with no servos. The JSON keeps found and not_joints in both cases; the failure key is what
    // tells them apart.
    if (line.failure) {
        const std::string failure = MessageOf(torvane::Error(*line.failure), nullptr);
        result["failure"] = failure;
        text += failure;
    } else {
        text += "servos found: " + AddressesText(line.found) + "; no joint's: " + AddressesText(line.notJoints);
    }
    output.Result(result, text);
    // Outside the branch above, so bad answers are warned about for a failed line too.
    for (const torvane::BadProbe& probe : line.badProbes)
        Warn("line " + line.line + ": servo " + std::to_string(probe.id) + " at " + std::to_string(probe.rate) +
             " bit/s answered badly (" + probe.status + ")");
}

// Keeps the order of the report's joints, so the names in the summary follow the same order as the
// results printed before it.
std::vector<std::string> JointsIn(const torvane::RobotCheck& check, torvane::JointState state)
{
    std::vector<std::string> names;
    for (const torvane::JointCheck& joint : check.joints)
        if (joint.state == state)
            names.push_back(joint.joint);
    return names;
}

// Gives an empty string for no names, where AddressesText says "none"; Run calls it only for lists
// that hold a name.
std::string NamesText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

int Run(const CheckArguments& arguments, Context& context)
{
    torvane::Robot& robot = context.OpenRobot(arguments.file);
    const torvane::RobotCheck check = robot.Check();
    Output& output = context.output();
    for (const torvane::JointCheck& joint : check.joints)
        ReportJoint(output, joint);
    for (const torvane::LineCheck& line : check.lines)
        ReportLine(output, line);
    const std::vector<std::string> missing = JointsIn(check, torvane::JointState::Missing);
    const std::vector<std::string> inTheWay = JointsIn(check, torvane::JointState::InTheWay);
    const std::vector<std::string> notChecked = JointsIn(check, torvane::JointState::NotChecked);
    // Each part added below ends with a semicolon. With left_knee missing and right_knee in the
    // way, biped gives "biped: missing: left_knee; in the way: right_knee;" before the last
    // character is cut.
    std::string summary = check.AllInPlace() ? "every joint of " + robot.name() + " is in place" : robot.name() + ":";
    if (!missing.empty())
        summary += " missing: " + NamesText(missing) + ";";
    if (!inTheWay.empty())
        summary += " in the way: " + NamesText(inTheWay) + ";";
    if (!notChecked.empty())
        summary += " not checked (a line failed): " + NamesText(notChecked) + ";";
    // Cuts the semicolon after the last part. The sentence for a robot all in place has none, so
    // it must not be shortened.
    if (!check.AllInPlace())
        summary.pop_back();
    output.Result({{"robot", robot.name()},
                   {"all_in_place", check.AllInPlace()},
                   {"missing", missing},
                   {"in_the_way", inTheWay},
                   {"not_checked", notChecked},
                   {"exit_status", check.ExitStatus()}},
                  summary);
    return check.ExitStatus();
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // Shared with the runner because the parser fills it after Define has returned, when a local
    // variable would be gone.
    auto arguments = std::make_shared<CheckArguments>();
    command.add_option("FILE", arguments->file, "the robot file (YAML)")->required();
    AddRobotOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

// Run passes on RobotCheck::ExitStatus() as it is, so this text has to follow that method and not
// the code in this file.
std::string Footer()
{
    return "Exit status: 0 every joint in place; 1 a joint missing, or in the way (its ID answers at\n"
           "another rate too); 2 wrong usage or a robot file that is not valid (nothing is sent); 3 a line's\n"
           "port could not be opened or gave no echo; 130 stopped by Ctrl+C or SIGTERM.";
}

// No topic is set, and none is needed: Commands() sorts a family's command by the topic of its
// family's own registration.
const Registration kRegistered{{
        .name = "check",
        .family = "robot",
        .summary = "find every joint's servo at its ID and rate, and the servos that are no joint",
        .description = "open every line of the robot file and look for each joint's servo at its ID and rate, and "
                       "for its ID at the other rates (a servo in the way); list the servos that are no joint. "
                       "Reads only",
        .define = Define,
        .footer = Footer,
        .ownExitStatuses = true,
}};

}  // namespace
}  // namespace torvane::cli
