// torvane move: one servo to a position or an angle, or several servos of one
// line at one rate, each to its own (move 3=7500 4=8000), every target
// checked against its servo's limiters before any is sent.
#include <CLI/CLI.hpp>

#include <charconv>
#include <climits>
#include <cmath>
#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

// Sends one servo, or several on one line, to a target and prints what each reported. Run asks
// ForGroup which form was typed: ID=POSITION words go to MoveGroup, while a lone position or an
// angle goes through TargetOf to a single servo. Both forms parse and check their targets before a
// servo is looked up, so a typing error ends the command with nothing moved. Speed and stretch are
// carried by a group's Move, which is why a single servo given either of them is moved as a group
// of one.
struct MoveArguments {
    std::vector<std::string> targets;  // POSITION, or ID=POSITION...
    // Optional, so that an angle of 0, the centre, can be told from no angle at all; speed and
    // stretch, where 0 is a valid value too, work the same way.
    std::optional<double> angle;
    std::optional<int> speed;
    std::optional<int> stretch;

    // "7500" is a single move and "3=7500" a group of one. "7500 8000" also counts as a group, so
    // that GroupTargetsOf can refuse it with a message showing the ID=POSITION form.
    bool ForGroup() const
    {
        return targets.size() > 1 || (targets.size() == 1 && targets.front().find('=') != std::string::npos);
    }
};

std::optional<long long> WholeNumber(const std::string& text)
{
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be used up: "75x" stops at the x and is refused, as are a leading space
    // or plus sign, which from_chars does not skip. A number too large for long long is reported
    // through error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// The target of one servo: a position as given, or an angle turned into one
// as the window's angle edit does; checked as a position command carries it.
int TargetOf(const MoveArguments& arguments)
{
    // Run comes here only when ForGroup is false, so there is at most one word and it holds no
    // "=". Having neither a word nor an angle is refused first, which is what allows front()
    // below.
    if (arguments.targets.empty() && !arguments.angle)
        FailUsage("give a POSITION (servo units, 7500 at the centre) or --angle DEG");
    if (arguments.angle)
        return torvane::TargetOfAngle(*arguments.angle);
    const std::string& text = arguments.targets.front();
    const auto position = WholeNumber(text);
    if (!position)
        FailUsage("POSITION " + Shown(text) + " is no whole number of servo units");
    // Comes before the cast to int, so a refused number never gets that far.
    torvane::CheckTarget(*position);
    return static_cast<int>(*position);
}

// "3=7500 4=8000" into targets, each checked as move checks one.
std::map<int, int> GroupTargetsOf(const std::vector<std::string>& words)
{
    std::map<int, int> targets;
    for (const std::string& word : words) {
        // Splits at the first "=": "3=7500" gives "3" and "7500". In "3=4=5" the second part is
        // "4=5", which WholeNumber refuses.
        const auto equals = word.find('=');
        if (equals == std::string::npos)
            FailUsage(Shown(word) + ": give every target as ID=POSITION (3=7500 4=8000), or one POSITION with --id");
        const std::vector<int> ids = IdListOf("ID", word.substr(0, equals));
        const auto target = WholeNumber(word.substr(equals + 1));
        // Keeps the value within int, so the cast at the end of the loop cannot change it.
        if (!target || *target < INT_MIN || *target > INT_MAX)
            FailUsage("position of servo " + Shown(word.substr(0, equals)) + ": " + Shown(word.substr(equals + 1)) +
                      " is no whole number");
        // Tested ahead of CheckTarget so that 0 gets a message pointing to the command that does
        // let servos go.
        if (*target == 0)
            FailUsage(Shown(word) + ": position 0 is the free request: use torvane pose");
        try {
            torvane::CheckTarget(*target);
        } catch (const torvane::Error& refused) {
            // Thrown again as a usage error with the word in front, since with several targets the
            // bare problem would not tell which one was meant.
            FailUsage(Shown(word) + ": " + refused.problem());
        }
        // An ID part that yields more than one ID is refused, and so is a servo named twice: in
        // "3=7500 3=8000" the second word fails instead of replacing the first.
        if (ids.size() != 1 || targets.contains(ids.front()))
            FailUsage(Shown(word) + ": give one target to each servo, as ID=POSITION");
        targets[ids.front()] = static_cast<int>(*target);
    }
    return targets;
}

// Shows the target and the reported position side by side, as the two need not be equal.
void ReportMoved(Output& output, const torvane::Servo& servo, int target, int reported)
{
    output.Result(PositionJson(servo.id(), servo.rate(), target, reported),
                  servo.description() + ": sent " + PositionText(target) + "; it reported " + PositionText(reported));
}

// The keys of a map are unique and sorted, so the IDs come out ascending whatever order they were
// typed in.
std::vector<int> IdsOf(const std::map<int, int>& values)
{
    std::vector<int> ids;
    for (const auto& [id, value] : values)
        ids.push_back(id);
    return ids;
}

int MoveGroup(const MoveArguments& arguments, Context& context)
{
    const CommonOptions& common = context.common();
    // The IDs come from the targets here, so --id, and likewise --angle below, is refused rather
    // than ignored.
    if (common.id)
        FailUsage("--id names one servo; with ID=POSITION targets, leave it out");
    if (arguments.angle)
        FailUsage("--angle moves one servo; give ID=POSITION targets in servo units");
    const std::map<int, int> targets = GroupTargetsOf(arguments.targets);
    torvane::Line& line = context.OpenLine();
    torvane::Group group = line.Group(IdsOf(targets), common.rate);
    // The last look for Ctrl+C here before the targets are handed to Move.
    context.StopIfInterrupted();
    const std::map<int, int> reported = group.Move(targets, {arguments.speed, arguments.stretch});
    // Goes by the servos that reported. Each of them must be one of the targets, because at()
    // throws for an ID that is not there.
    for (const auto& [id, position] : reported)
        ReportMoved(context.output(), line.ServoAt(id, group.rate()), targets.at(id), position);
    return kDone;
}

int Run(const MoveArguments& arguments, Context& context)
{
    if (arguments.ForGroup())
        return MoveGroup(arguments, context);
    // Worked out before FindServo, so an unusable position or angle is refused without searching
    // for the servo.
    const int target = TargetOf(arguments);
    torvane::Servo servo = context.FindServo();
    // The live values first, as the window's panel sets them: a group of one.
    const int reported = arguments.speed || arguments.stretch
                                 ? context.OpenLine()
                                           .Group({servo.id()}, servo.rate())
                                           .Move({{servo.id(), target}}, {arguments.speed, arguments.stretch})
                                           .at(servo.id())
                                 : servo.Move(target);
    ReportMoved(context.output(), servo, target, reported);
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    auto arguments = std::make_shared<MoveArguments>();
    // Kept in a variable so that --angle can exclude it; the parser then refuses a command that
    // gives both.
    CLI::Option* position =
            command.add_option("TARGET", arguments->targets,
                               "POSITION: target in servo units, 7500 at the centre; or ID=POSITION for each of "
                               "several servos at one rate (3=7500 4=8000), each target sent at once");
    // The range checked here is far wider than the slider's, so an angle outside -135..135 passes
    // the parser and is left to TargetOfAngle.
    command.add_option("--angle", arguments->angle,
                       "target in degrees, decimals allowed, 0 at the centre (-135..135 on the window's slider)")
            ->check(CLI::Range(-1e9, 1e9))
            ->excludes(position);
    command.add_option("--speed", arguments->speed, "set the servo's live speed first, 0..127")
            ->check(CLI::Range(0, 127));
    command.add_option("--stretch", arguments->stretch, "set the servo's live stretch first, 0..127")
            ->check(CLI::Range(0, 127));
    AddServoOptions(command, common);
    // Holding the shared pointer keeps the parsed values alive until the command runs.
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "move",
        .summary = "send a servo, or several, a target within its limiters",
        .description = "send a target within the servo's limiters; print the position the servo reported",
        .topic = Topic::Moving,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
