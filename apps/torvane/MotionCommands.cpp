// torvane move and torvane free: one position command each (move with
// several ID=POSITION targets is a group's, GroupCommands.cpp).
#include <charconv>
#include <cmath>
#include <cstdint>

#include "Commands.h"
#include "Failure.h"
#include "GroupAccess.h"
#include "LineAccess.h"
#include "ServoText.h"
#include "servo/Angles.h"
#include "servo/Frames.h"
#include "servo/session/FailureWords.h"
#include "servo/tasks/LimitedMove.h"

namespace torvane::cli {
namespace {

// The target of move: a position as given, or an angle turned into one as
// the window's angle edit does (through its slider's steps of 10 units).
std::optional<std::int64_t> PositionOf(const Invocation& invocation)
{
    // No target is no error yet: TargetOf may still find an angle.
    if (invocation.targets.empty())
        return std::nullopt;
    const std::string& text = invocation.targets.front();
    std::int64_t position = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), position);
    // The number must reach the end of the text: "7500x" parses as 7500 but stops at the x and is
    // refused, as is an empty text. Parsing into 64 bits lets a number far too large for a servo,
    // such as 5000000000, get the range message of TargetOf instead of this one.
    if (error != std::errc{} || end != text.data() + text.size())
        FailUsage("POSITION " + text + " is no whole number of servo units");
    return position;
}

int TargetOf(const Invocation& invocation)
{
    const std::optional<std::int64_t> position = PositionOf(invocation);
    if (!position && !invocation.angle)
        FailUsage("give a POSITION (servo units, 7500 at the centre) or --angle DEG");
    // NaN and infinity have no whole number to become, so they are refused before TargetOfAngle
    // converts the angle.
    if (invocation.angle && !std::isfinite(*invocation.angle))
        FailUsage("angle " + servo::AngleText(*invocation.angle) + "° is no number of degrees");
    const std::int64_t target = position ? *position : servo::TargetOfAngle(*invocation.angle);
    const std::string asked =
            position ? "position " + std::to_string(target)
                     : "angle " + servo::AngleText(*invocation.angle) + "° (position " + std::to_string(target) + ")";
    // Asked before the range, so that the user is pointed to torvane free and not just told the
    // limits.
    if (target == servo::kFreeRequest)
        FailUsage(asked + " is the free request: use torvane free");
    if (target < 1 || target > servo::kLargestTarget)
        FailUsage(asked + " is outside 1.." + std::to_string(servo::kLargestTarget) +
                  ", what a position command carries");
    return static_cast<int>(target);
}

// The live values first, as the window's panel sets them, once the target passed the same check.
servo::LimitedMove MoveWithLiveValues(servo::OpenedLine& line, const servo::ServoAddress& servo, int target,
                                      const Invocation& invocation)
{
    // A group of one servo, since MoveGroup is what takes speed and stretch; one that was not
    // given is passed on empty.
    const servo::motion::GroupMoveResult moved = servo::motion::MoveGroup(
            line.Session(), servo.bitRate, {{{servo.id, target}}, invocation.speed, invocation.stretch});
    CheckGroupOrFail(line, servo.bitRate, moved);
    // Failures have ended the command in CheckGroupOrFail, so the servo has a reported position
    // and there is no limiter refusal to pass on. The LimitedMove lets RunMove report both ways of
    // moving alike.
    return {{servo::Status::Ok, moved.reported.at(servo.id)}, std::nullopt, true};
}

}  // namespace

int RunMove(const Invocation& invocation, Output& output)
{
    // Must come first: TargetOf reads only the first target and expects a plain number there, not
    // ID=POSITION.
    if (IsGroupMove(invocation))
        return RunGroupMove(invocation, output);
    // Worked out before the port is opened, so a mistyped target ends the command without touching
    // the line.
    const int target = TargetOf(invocation);
    const auto line = OpenLineOrFail(invocation.common);
    const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
    const servo::LimitedMove move = invocation.speed || invocation.stretch
                                            ? MoveWithLiveValues(*line, servo, target, invocation)
                                            : servo::MoveWithinLimiters(line->Session(), servo, target);
    // Both refusals are looked at before the reported position, so a refused move is told by its
    // reason and not as a failed exchange.
    if (move.checkWordsFailed)
        FailCheckWords(*line, servo, servo::CheckWordsMoveRefusal());
    if (move.outsideLimiters)
        FailUsage(Naming(*line, servo) + ": " + *move.outsideLimiters + "; nothing was sent");
    const servo::Result<int>& reported = move.reported;
    if (!reported.ok())
        FailExchange(*line, servo, reported.status, reported.systemError);
    output.Result(PositionJson(servo, target, reported.value), Naming(*line, servo) + ": sent " + PositionText(target) +
                                                                       "; it reported " + PositionText(reported.value));
    return kDone;
}

int RunFree(const Invocation& invocation, Output& output)
{
    const auto line = OpenLineOrFail(invocation.common);
    const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
    const servo::Result<int> reported = line->Session().Free(servo);
    if (!reported.ok())
        FailExchange(*line, servo, reported.status, reported.systemError);
    // Freeing has no target, so the JSON gets none; the position is the one the servo reported as
    // it was let go.
    output.Result(PositionJson(servo, std::nullopt, reported.value),
                  Naming(*line, servo) + ": free at " + PositionText(reported.value));
    return kDone;
}

}  // namespace torvane::cli
