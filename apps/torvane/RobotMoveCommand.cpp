// torvane robot move FILE left_knee=-30 right_knee=-30: joints to angles in
// degrees, every target checked against its joint's range and its servo's
// limiters before any is sent (torvane::Robot::Move).
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "RobotText.h"

namespace torvane::cli {
namespace {

// Turns words such as left_knee=-30 into a map from joint to angle and hands it to Robot::Move in
// one call. TargetsOf reads all the words before Run opens the robot, so a mistyped one ends the
// command with no port opened. After the move, Run goes through the robot's joints and reports
// those that had a target, in the robot's order and not the order typed.
struct MoveArguments {
    std::string file;
    std::vector<std::string> targets;  // JOINT=DEGREES
    std::optional<int> speed;
};

// The whole text has to be one finite number: "-12.5" passes, "30deg" fails because reading stops
// before the end, and "inf" is read but is not finite. from_chars takes no leading space or plus
// sign and ignores the locale, so the decimal mark is a point everywhere.
std::optional<double> DegreesOf(const std::string& text)
{
    double degrees = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), degrees);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(degrees))
        return std::nullopt;
    return degrees;
}

// "left_knee=-30 right_knee=-12.5" into angles; each joint once.
torvane::JointAngles TargetsOf(const std::vector<std::string>& words)
{
    if (words.empty())
        FailUsage("give each joint's target as JOINT=DEGREES, e.g. left_knee=-30");
    torvane::JointAngles targets;
    for (const std::string& word : words) {
        // Splits at the first equals sign. "=30" has no joint and is refused here; "left_knee="
        // gives an empty angle, which DegreesOf refuses.
        const auto equals = word.find('=');
        if (equals == std::string::npos || equals == 0)
            FailUsage(Shown(word) + ": give every target as JOINT=DEGREES, e.g. left_knee=-30");
        const std::string joint = word.substr(0, equals);
        const auto degrees = DegreesOf(word.substr(equals + 1));
        if (!degrees)
            FailUsage(Shown(word) + ": " + Shown(word.substr(equals + 1)) + " is no angle in degrees");
        // emplace does not replace an entry, so a joint named twice is caught here, even with the
        // same angle both times.
        if (!targets.emplace(joint, *degrees).second)
            FailUsage(Shown(joint) + " is given two targets: give each joint one");
    }
    return targets;
}

int Run(const MoveArguments& arguments, Context& context)
{
    const torvane::JointAngles targets = TargetsOf(arguments.targets);
    const torvane::JointMoveOptions options{.speed = arguments.speed};
    torvane::Robot& robot = context.OpenRobot(arguments.file);
    context.StopIfInterrupted();
    robot.Move(targets, options);
    for (const torvane::JointInfo& joint : robot.Joints()) {
        const auto target = targets.find(joint.name);
        if (target == targets.end())
            continue;
        Json result = JointJson(joint);
        // The angle asked for, not one read back from the servo.
        result["target_deg"] = target->second;
        context.output().Result(result, JointText(joint) + ": sent " + DegreesText(target->second));
    }
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    auto arguments = std::make_shared<MoveArguments>();
    command.add_option("FILE", arguments->file, "the robot file (YAML)")->required();
    // Not marked as required, so a command without targets reaches TargetsOf, whose message shows
    // the form to type.
    command.add_option("TARGET", arguments->targets,
                       "JOINT=DEGREES for each joint to move (left_knee=-30 right_knee=-30), from its zero, "
                       "decimals allowed");
    // Both ends are allowed. Left out, the optional stays empty, which Move can tell from a speed
    // of 0.
    command.add_option("--speed", arguments->speed, "set each moved joint's live speed first, 0..127")
            ->check(CLI::Range(0, 127));
    AddRobotOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "move",
        .family = "robot",
        .summary = "send joints to angles in degrees, every target checked first",
        .description = "send joints to angles in degrees: every target checked against its joint's range and its "
                       "servo's limiters first, none sent when one is refused; sent at once, each servo at its own "
                       "speed (--speed sets it first)",
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
