// torvane move ID=POSITION... and torvane pose: several servos of one line at once.
#include <charconv>

#include "Commands.h"
#include "Failure.h"
#include "GroupAccess.h"
#include "LineAccess.h"
#include "ServoText.h"
#include "servo/Angles.h"
#include "servo/Frames.h"
#include "servo/motion/MotionLine.h"

namespace torvane::cli {
namespace {

int NumberOrFail(const std::string& text, const std::string& what)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be the number: "75a" stops before the a, an empty text has no digits,
    // and a value beyond int sets error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        FailUsage(what + ": " + text + " is no whole number");
    return number;
}

// "3=7500 4=8000" into targets, each checked as move checks one.
servo::motion::ServoValues GroupTargetsOrFail(const std::vector<std::string>& words)
{
    servo::motion::ServoValues targets;
    for (const std::string& word : words) {
        const auto equals = word.find('=');
        if (equals == std::string::npos)
            FailUsage(word + ": give every target as ID=POSITION (3=7500 4=8000), or one POSITION with --id");
        // The part before the equals sign goes through the list parser, so it may come back as
        // several IDs; the size test below turns those away.
        const std::vector<int> ids = IdListOrFail("ID", word.substr(0, equals));
        const int target = NumberOrFail(word.substr(equals + 1), "position of servo " + word.substr(0, equals));
        // Tested ahead of the range, which would also refuse 0 but without pointing to the command
        // that frees servos.
        if (target == servo::kFreeRequest)
            FailUsage(word + ": position 0 is the free request: use torvane pose");
        if (target < 1 || target > servo::kLargestTarget)
            FailUsage(word + ": position " + std::to_string(target) + " is outside 1.." +
                      std::to_string(servo::kLargestTarget) + ", what a position command carries");
        // "3-4=7500" yields two IDs and is refused. So is the second word of "3=7500 3=8000",
        // which would otherwise overwrite the first target without a word.
        if (ids.size() != 1 || targets.contains(ids.front()))
            FailUsage(word + ": give one target to each servo, as ID=POSITION");
        targets[ids.front()] = target;
    }
    return targets;
}

std::vector<int> IdsOf(const servo::motion::ServoValues& values)
{
    std::vector<int> ids;
    for (const auto& [id, value] : values)
        ids.push_back(id);
    return ids;
}

}  // namespace

bool IsGroupMove(const Invocation& invocation)
{
    // Two or more targets count as a group even without an equals sign, so "7500 8000" ends with
    // the hint on ID=POSITION. A lone "7500" stays with the single move.
    return invocation.targets.size() > 1 ||
           (invocation.targets.size() == 1 && invocation.targets.front().find('=') != std::string::npos);
}

int RunGroupMove(const Invocation& invocation, Output& output)
{
    if (invocation.common.id)
        FailUsage("--id names one servo; with ID=POSITION targets, leave it out");
    if (invocation.angle)
        FailUsage("--angle moves one servo; give ID=POSITION targets in servo units");
    // The targets are parsed before the line is opened, so a mistyped word ends the command
    // without touching the port.
    servo::motion::GroupMove move{GroupTargetsOrFail(invocation.targets), invocation.speed, invocation.stretch};
    const auto line = OpenLineOrFail(invocation.common);
    const int bitRate = GroupRateOrFail(*line, invocation.common, IdsOf(move.targets));
    // The searches for the rate can take a while; a signal that came meanwhile ends the command
    // here, before MoveGroup is called.
    FailIfInterrupted();
    const servo::motion::GroupMoveResult result = servo::motion::MoveGroup(line->Session(), bitRate, move);
    CheckGroupOrFail(*line, bitRate, result);
    for (const auto& [id, reported] : result.reported) {
        const servo::ServoAddress servo{id, bitRate};
        // at() throws on an unknown ID, so this relies on the result reporting no servo that had
        // no target.
        const int target = move.targets.at(id);
        output.Result(PositionJson(servo, target, reported), Naming(*line, servo) + ": sent " + PositionText(target) +
                                                                     "; it reported " + PositionText(reported));
    }
    return kDone;
}

int RunPose(const Invocation& invocation, Output& output)
{
    // Stays empty when neither --ids nor --id is given, which selects the scan below. When both
    // are given, --ids wins.
    std::optional<std::vector<int>> ids;
    if (invocation.ids)
        ids = IdListOrFail("--ids", *invocation.ids);
    else if (invocation.common.id)
        ids = std::vector<int>{*invocation.common.id};
    const auto line = OpenLineOrFail(invocation.common);
    int bitRate = 0;
    if (ids) {
        bitRate = GroupRateOrFail(*line, invocation.common, *ids);
    } else {
        const std::vector<servo::ServoAddress> found = ScannedGroupOrFail(*line, invocation.common);
        // The first servo's rate stands for all: ScannedGroupOrFail returns at least one servo and
        // refuses differing rates.
        bitRate = found.front().bitRate;
        // Creates the empty list first, because push_back through an optional without a value
        // would be undefined.
        ids.emplace();
        for (const servo::ServoAddress& servo : found)
            ids->push_back(servo.id);
    }
    FailIfInterrupted();
    const servo::motion::GroupMoveResult freed = servo::motion::FreeGroup(line->Session(), bitRate, *ids);
    CheckGroupOrFail(*line, bitRate, freed);
    for (const auto& [id, position] : freed.reported) {
        const servo::ServoAddress servo{id, bitRate};
        // A freed servo has no target, so the JSON gets nullopt in its place and carries just the
        // reported position.
        output.Result(PositionJson(servo, std::nullopt, position),
                      Naming(*line, servo) + ": free at " + PositionText(position));
    }
    return kDone;
}

}  // namespace torvane::cli
