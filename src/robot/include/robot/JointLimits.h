#pragma once
// The servos guard their own range. The robot checks its targets against
// each joint's range, but whatever drives a servo by its ID (a single move,
// the window, another program) is stopped only by the servo's own limiters.
// So each joint's range (its calibration, or uncalibrated its limiters,
// narrowed by limits_deg; converted to positions, reverse honoured, rounded
// inward) is written into its servo's limit-low and limit-high.
//
// Every joint's block is read first, and nothing is written when one read
// fails, one fails the check-word guard, or one joint's range is empty. Then
// each servo gets its new limiters through the session's block write
// (read-modify-write behind the check-word guard: only the two limiters
// change, and only a block that differs is written). A dry run stops after
// the reads. Where the limiters cannot hold a range exactly (limit-low is
// 3000..7000, limit-high 8000..12000), the nearest they can is written and a
// note says which side the servo then guards more or less than the joint.
//
// `lines` are the robot's, opened from its file (RobotLines.h). Threads: one
// per line with joints, joined before WriteJointLimits returns. Time-outs:
// each line's rules; a written block costs the servo's 500 ms store pause.
#include <optional>
#include <string>
#include <vector>

#include "robot/Robot.h"
#include "robot/RobotLines.h"
#include "servo/Limiters.h"

namespace torvane::robot {

struct LimitsRequest {
    std::vector<std::string> joints;  // none: every joint
    bool dryRun = false;  // read and show, write nothing
};

struct JointLimitsChange {
    std::string joint;
    std::string line;
    int id = 0;
    servo::LimiterRange before{};  // the servo's limiters as read
    servo::LimiterRange after{};  // the joint's range as limiters: written, or what a dry run would write
    bool written = false;  // false in a dry run, or when the servo held them already
    // "left_knee: its range reaches 2500, below the lowest limit-low 3000: the servo stops it at 3000"
    std::vector<std::string> notes;
};

struct LimitsReport {
    std::vector<JointLimitsChange> joints;  // in the robot file's order
    bool dryRun = false;
    std::optional<std::string> refusal;  // nothing was written: an unknown joint, a garbled block, an empty range
    // The first joint, in file order, whose exchange failed; what `joints`
    // says is written was written.
    std::optional<JointFailure> failure;

    bool ok() const { return !refusal && !failure; }
};

struct GuardRange {
    servo::LimiterRange range{};  // what the limiters are to hold
    std::vector<std::string> notes;
    std::optional<std::string> refusal;  // the calibrated range and limits_deg do not overlap
};

// The limiters that guard `joint`, whose servo has `limiters` now.
GuardRange GuardRangeOf(const Joint& joint, const servo::LimiterRange& limiters);

LimitsReport WriteJointLimits(const Robot& robot, RobotLines& lines, const LimitsRequest& request);

}  // namespace torvane::robot
