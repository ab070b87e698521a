/*
 * Sets servo limiters from the joints' own ranges, in three stages: read the current limiters,
 * plan a range for each chosen joint, then write line by line. Nothing is written until each joint
 * has a plan, so one that cannot be guarded leaves the servos as they were. The line threads share
 * the finished plan and only read it; each returns its own LineWrites, which WriteJointLimits
 * merges in the order of the chosen joints.
 */
#include "robot/JointLimits.h"

#include <algorithm>
#include <cmath>

#include "ChosenJoints.h"
#include "JointLimiters.h"
#include "JointsByLine.h"
#include "servo/Angles.h"
#include "servo/ParameterTable.h"
#include "servo/session/FailureWords.h"

namespace torvane::robot {
namespace {

using servo::LimiterRange;

const servo::Parameter& kLimitLow = servo::ParameterNamed("limit-low");
const servo::Parameter& kLimitHigh = servo::ParameterNamed("limit-high");

// A position computed from degrees lands this close to a whole one only
// through rounding: it counts as that position.
constexpr double kRoundingSlack = 1e-6;

// The exact position of `degrees` at the joint, unrounded.
double ExactPositionOf(const Joint& joint, double degrees)
{
    // Same formula as PositionOf, without the clamp and the rounding, so that GuardRangeOf can
    // choose the direction to round in. The two have to stay in step on zero, sign and scale.
    return ZeroOf(joint) + (joint.declared.reverse ? -1.0 : 1.0) * degrees * 800.0 / 27.0;
}

std::string RangeText(const LimiterRange& range)
{
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

// Moves the range into what the limiters can hold, noting each side moved.
void FitIntoLimiters(const std::string& joint, LimiterRange& range, std::vector<std::string>& notes)
{
    const auto at = [](int position) { return std::to_string(position); };
    // Each side is fitted on its own, and its note is built before the value changes because it
    // quotes the old one. Raising low to the minimum costs the joint part of its range; lowering
    // it to the maximum leaves a stretch outside the range that the servo does not guard. The high
    // side mirrors this.
    if (range.low < kLimitLow.min) {
        notes.push_back(joint + ": its range reaches " + at(range.low) + ", below the lowest limit-low " +
                        at(kLimitLow.min) + ": the servo stops it at " + at(kLimitLow.min));
        range.low = kLimitLow.min;
    } else if (range.low > kLimitLow.max) {
        notes.push_back(joint + ": its range starts at " + at(range.low) + ", above the highest limit-low " +
                        at(kLimitLow.max) + ": the servo guards it from " + at(kLimitLow.max) + " only");
        range.low = kLimitLow.max;
    }
    if (range.high > kLimitHigh.max) {
        notes.push_back(joint + ": its range reaches " + at(range.high) + ", above the highest limit-high " +
                        at(kLimitHigh.max) + ": the servo stops it at " + at(kLimitHigh.max));
        range.high = kLimitHigh.max;
    } else if (range.high < kLimitHigh.min) {
        notes.push_back(joint + ": its range ends at " + at(range.high) + ", below the lowest limit-high " +
                        at(kLimitHigh.min) + ": the servo guards it up to " + at(kLimitHigh.min) + " only");
        range.high = kLimitHigh.min;
    }
}

// What one line's thread hands back. At most one of failure and refusal is set, and endedAt is
// then its joint; it stays empty when the line was worked through to the end.
struct LineWrites {
    std::vector<JointLimitsChange> changes;  // the line's joints up to a failure
    std::optional<JointFailure> failure;
    std::optional<std::string> refusal;  // the guard failed when the block was read again
    std::string endedAt;  // the joint of the failure or the refusal
};

LineWrites WriteOnLine(const OpenRobotLine& line, const std::vector<const Joint*>& joints,
                       const std::vector<JointLimitsChange>& plan, bool dryRun)
{
    LineWrites done;
    for (const Joint* joint : joints) {
        // A copy, since the plan is shared between the line threads. The search result is used
        // unchecked: the plan must have an entry for each joint passed in.
        JointLimitsChange change =
                *std::find_if(plan.begin(), plan.end(), [&](const auto& c) { return c.joint == joint->declared.name; });
        servo::ParameterValues values;
        values.Set(kLimitLow, change.after.low);
        values.Set(kLimitHigh, change.after.high);
        const session::BlockWrite write =
                line.opened->Session().Program({joint->declared.id, line.bitRate}, values,
                                               dryRun ? session::WriteMode::DryRun : session::WriteMode::WhenChanged);
        // Taken before the general test below, so that a block the guard rejects is reported in
        // words and not as a failure with a status.
        if (write.outcome == session::WriteOutcome::NotWritable) {
            done.refusal = change.joint + " (servo " + std::to_string(change.id) + " on line " + line.name +
                           "): " + session::CheckWordsRefusal();
            done.endedAt = change.joint;
            return done;
        }
        if (write.outcome != session::WriteOutcome::Done) {
            done.failure = FailureOn(line, change.joint, write.status, write.systemError);
            done.endedAt = change.joint;
            // Joints written earlier on this line are not rolled back; they stay in changes and so
            // reach the report.
            return done;
        }
        // The plan's values give way to what Program returned: before comes from the block it
        // read, which may have changed since the plan was made, and after is decoded from its
        // resulting block, not copied from the request.
        change.before = *servo::LimiterRangeOf(*write.before);
        change.after = {servo::DecodeParameter(*write.after, kLimitLow),
                        servo::DecodeParameter(*write.after, kLimitHigh)};
        change.written = write.written;
        done.changes.push_back(std::move(change));
    }
    return done;
}

}  // namespace

GuardRange GuardRangeOf(const Joint& joint, const LimiterRange& limiters)
{
    GuardRange guard;
    const std::string& name = joint.declared.name;
    // Kept apart from range, which is narrowed below, so that the refusal can quote the range the
    // joint started with.
    const LimiterRange whole =
            joint.calibration ? LimiterRange{joint.calibration->low, joint.calibration->high} : limiters;
    LimiterRange range = whole;
    if (const auto& limits = joint.declared.limitsDeg) {
        const double a = ExactPositionOf(joint, limits->low);
        const double b = ExactPositionOf(joint, limits->high);
        // Both ends round inward, so the limiters never let the joint past its limits_deg.
        // Reversed, with zero 8000 and limits -10..20, the ends are 8296.3 and 7407.4, giving
        // 7408..8296. The slack matters for whole positions: a low end computed as 8800.0000000001
        // would otherwise round up to 8801.
        range.low = std::max(range.low, static_cast<int>(std::ceil(std::min(a, b) - kRoundingSlack)));
        range.high = std::min(range.high, static_cast<int>(std::floor(std::max(a, b) + kRoundingSlack)));
        // A range of a single position passes; only an empty one is refused, such as a calibrated
        // 8000..8200 with limits that start at 8297.
        if (range.low > range.high) {
            guard.refusal = name + ": its " + (joint.calibration ? "calibrated range " : "limiters ") +
                            RangeText(whole) + " and its limits_deg " + servo::AngleText(limits->low) + ".." +
                            servo::AngleText(limits->high) + " degrees do not overlap: no limiters can hold it";
            return guard;
        }
    }
    FitIntoLimiters(name, range, guard.notes);
    guard.range = range;
    return guard;
}

LimitsReport WriteJointLimits(const Robot& robot, RobotLines& lines, const LimitsRequest& request)
{
    LimitsReport report;
    report.dryRun = request.dryRun;
    const ChosenJoints chosen = ChooseJoints(robot, request.joints);
    if (chosen.refusal) {
        report.refusal = chosen.refusal;
        return report;
    }
    const LineLimiters read = ReadJointLimiters(lines, chosen.joints);
    report.failure = read.failure;
    report.refusal = read.refusal;
    if (!report.ok())
        return report;
    std::vector<JointLimitsChange> plan;
    for (const Joint* joint : chosen.joints) {
        // The lookup cannot miss: the report was ok, so each chosen joint had its limiters read.
        const LimiterRange limiters = read.byJoint.at(joint->declared.name);
        GuardRange guard = GuardRangeOf(*joint, limiters);
        if (guard.refusal) {
            report.refusal = std::move(guard.refusal);
            return report;
        }
        plan.push_back({joint->declared.name, joint->declared.line, joint->declared.id, limiters, guard.range, false,
                        std::move(guard.notes)});
    }
    const std::vector<LineWrites> byLine =
            OnJointsLines<LineWrites>(lines, chosen.joints, [&](const OpenRobotLine& line, const auto& joints) {
                return WriteOnLine(line, joints, plan, request.dryRun);
            });
    // Joints behind the one that ended their line match neither branch and are left out of the
    // report. If A ends a line that also has C, while B is written on another, the report lists B,
    // gives A's failure and does not mention C. When several lines end early, the first in the
    // chosen order is reported.
    for (const Joint* joint : chosen.joints) {
        const LineWrites& line = byLine[LineIndexOf(lines, joint->declared.line)];
        const auto change = std::find_if(line.changes.begin(), line.changes.end(),
                                         [&](const auto& c) { return c.joint == joint->declared.name; });
        if (change != line.changes.end())
            report.joints.push_back(*change);
        else if (line.endedAt == joint->declared.name && report.ok()) {
            // Both are copied because endedAt does not tell which of the two ended the line; the
            // other is empty.
            report.failure = line.failure;
            report.refusal = line.refusal;
        }
    }
    return report;
}

}  // namespace torvane::robot
