/*
 * Turns angles in degrees into servo positions and sends them, in two stages. Planning checks
 * every name, angle and limiter before a target goes out; sending then works through the finished
 * plan. Both stages group their items by line and run only the lines that have any, and each line
 * writes its own slot of a vector as long as lines.All(). The slots are read back in joint order
 * after all lines have ended, so a report does not depend on which line was quicker. A plan with a
 * refusal or a failure is never sent.
 */
#include "robot/JointMove.h"

#include <cmath>

#include "EachLine.h"
#include "JointLimiters.h"
#include "servo/Angles.h"
#include "servo/Frames.h"
#include "servo/motion/MotionLine.h"
#include "servo/session/FailureWords.h"

namespace torvane::robot {
namespace {

using servo::Status;

struct LineOutcome {
    std::vector<MovedJoint> moved;
    std::optional<JointFailure> failure;
};

std::optional<std::string> SpeedRefusal(const MoveOptions& options)
{
    // An unset speed passes, and SendOnLine then sends no speed at all; both ends of the range are
    // allowed.
    if (!options.speed || (*options.speed >= 0 && *options.speed <= servo::kLargestLiveValue))
        return std::nullopt;
    return "speed " + std::to_string(*options.speed) + " is outside 0..127: nothing was sent";
}

// The items grouped by their line, in the order of lines.All().
template <class Item, class LineOf>
std::vector<std::vector<const Item*>> ByLine(const RobotLines& lines, const std::vector<Item>& items, LineOf lineOf)
{
    // Lines without items keep an empty slot, so an index here is also an index into lines.All().
    // The pointers lead into items, which must outlive the result and not be resized.
    std::vector<std::vector<const Item*>> byLine(lines.All().size());
    for (const Item& item : items)
        byLine[LineIndexOf(lines, lineOf(item))].push_back(&item);
    return byLine;
}

// The lines that have any item, so a move of one line runs on the caller's thread.
template <class Item>
std::vector<std::size_t> ActiveLines(const std::vector<std::vector<const Item*>>& byLine)
{
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < byLine.size(); ++i)
        if (!byLine[i].empty())
            active.push_back(i);
    return active;
}

LineOutcome SendOnLine(const OpenRobotLine& line, const std::vector<const PlannedTarget*>& targets,
                       std::optional<int> speed)
{
    motion::HeldLineOutput held(line.opened->Session(), line.bitRate);
    motion::RememberingOutput output(held, *line.targets);
    LineOutcome outcome;
    // Every speed goes out before the first target, so when one fails, no joint of this line has
    // been sent its target.
    if (speed)
        for (const PlannedTarget* target : targets)
            if (const Status status = output.SetSpeed(target->id, *speed); status != Status::Ok) {
                outcome.failure = FailureOn(line, target->joint, status, 0);
                return outcome;
            }
    // The first failure ends the line: if the second of three targets fails, moved holds one joint
    // and the third is not sent.
    for (const PlannedTarget* target : targets) {
        const servo::Result<int> reported = output.SendTarget(target->id, target->position);
        if (!reported.ok()) {
            outcome.failure = FailureOn(line, target->joint, reported.status, reported.systemError);
            return outcome;
        }
        outcome.moved.push_back({target->joint, target->position, reported.value});
    }
    return outcome;
}

}  // namespace

MovePlan PlanMove(const Robot& robot, RobotLines& lines, const JointTargets& targets)
{
    MovePlan plan;
    for (const auto& [name, degrees] : targets) {
        if (!robot.JointNamed(name)) {
            plan.refusal = NoSuchJoint(robot, name);
            return plan;
        }
        if (!std::isfinite(degrees)) {
            plan.refusal = name + ": " + servo::AngleText(degrees) + " is no angle in degrees";
            return plan;
        }
    }
    // Follows the robot's joint order, not that of targets. The list is complete before ByLine
    // takes pointers into it.
    std::vector<Joint> chosen;
    for (const Joint& joint : robot.joints)
        if (targets.contains(joint.declared.name))
            chosen.push_back(joint);
    const auto byLine = ByLine(lines, chosen, [](const Joint& joint) { return joint.declared.line; });
    const std::vector<std::size_t> active = ActiveLines(byLine);
    std::vector<LineLimiters> read(lines.All().size());
    OnEachLine(active.size(),
               [&](std::size_t k) { read[active[k]] = ReadLimiters(lines.All()[active[k]], byLine[active[k]]); });
    // Going by joints makes the first failed joint in robot order the one told, and a failure on
    // one line comes before a refusal on another.
    for (const Joint& joint : chosen)
        if (const auto& failure = read[LineIndexOf(lines, joint.declared.line)].failure;
            failure && failure->joint == joint.declared.name) {
            plan.failure = failure;
            return plan;
        }
    for (const std::size_t line : active)
        if (read[line].refusal) {
            plan.refusal = read[line].refusal;
            return plan;
        }
    for (const Joint& joint : chosen) {
        const double degrees = targets.at(joint.declared.name);
        const LineLimiters& limiters = read[LineIndexOf(lines, joint.declared.line)];
        const TargetCheck check = CheckTarget(joint, degrees, limiters.byJoint.at(joint.declared.name));
        if (check.refusal) {
            plan.refusal = check.refusal;
            // A plan is whole or empty: if the third joint is refused, the two accepted before it
            // go too.
            plan.targets.clear();
            return plan;
        }
        plan.targets.push_back({joint.declared.name, joint.declared.line, joint.declared.id, degrees, check.position});
    }
    return plan;
}

MoveReport SendMove(RobotLines& lines, const MovePlan& plan, const MoveOptions& options)
{
    MoveReport report;
    report.plan = plan;
    // Checked again here because a plan can be sent without MoveJoints; the plan's own refusal is
    // told first.
    report.refusal = plan.refusal ? plan.refusal : SpeedRefusal(options);
    report.failure = plan.failure;
    if (!report.ok())
        return report;
    const auto byLine = ByLine(lines, plan.targets, [](const PlannedTarget& target) { return target.line; });
    const std::vector<std::size_t> active = ActiveLines(byLine);
    std::vector<LineOutcome> outcomes(lines.All().size());
    OnEachLine(active.size(), [&](std::size_t k) {
        outcomes[active[k]] = SendOnLine(lines.All()[active[k]], byLine[active[k]], options.speed);
    });
    // Joints that moved are reported even when another failed. If two lines failed, the failure of
    // the joint earlier in the plan is kept.
    for (const PlannedTarget& target : plan.targets) {
        const LineOutcome& outcome = outcomes[LineIndexOf(lines, target.line)];
        for (const MovedJoint& moved : outcome.moved)
            if (moved.joint == target.joint)
                report.moved.push_back(moved);
        if (outcome.failure && outcome.failure->joint == target.joint && !report.failure)
            report.failure = outcome.failure;
    }
    return report;
}

MoveReport MoveJoints(const Robot& robot, RobotLines& lines, const JointTargets& targets, const MoveOptions& options)
{
    // Comes before PlanMove, so a bad speed is refused before any limiter is read.
    if (auto refusal = SpeedRefusal(options)) {
        MoveReport report;
        report.refusal = std::move(refusal);
        return report;
    }
    return SendMove(lines, PlanMove(robot, lines, targets), options);
}

}  // namespace torvane::robot
