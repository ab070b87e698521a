#pragma once
// Moving joints to angles in degrees: every target is checked first (the
// joint's range and its servo's own limiters, Joint.h), and none is sent when
// one is refused; then, line by line at once, each servo's live speed is set
// when asked for, and every target is sent straight away, each servo moving
// at its own speed.
//
// PlanMove reads each target joint's block for its limiters (reads only) and
// checks; SendMove sends a plan; MoveJoints does both. A line stops at its
// first failing exchange; the other lines go on with theirs.
//
// `lines` are the robot's, opened from its file (RobotLines.h).
// Threads: one per line that has a target, joined before each call returns.
// Time-outs: each line's rules.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "robot/Robot.h"
#include "robot/RobotLines.h"

namespace torvane::robot {

using JointTargets = std::map<std::string, double>;  // joint name -> degrees

struct MoveOptions {
    std::optional<int> speed;  // 0..127, set on each servo before the targets
};

struct PlannedTarget {
    std::string joint;
    std::string line;
    int id = 0;
    double degrees = 0;
    int position = 0;
};

struct MovePlan {
    std::vector<PlannedTarget> targets;  // in the robot file's order
    std::optional<std::string> refusal;  // "left_knee to -100 degrees: ..."; nothing may be sent
    std::optional<JointFailure> failure;  // a block read failed; nothing may be sent

    bool ok() const { return !refusal && !failure; }
};

struct MovedJoint {
    std::string joint;
    int target = 0;
    int reported = 0;  // the position the servo reported as it took the target
};

struct MoveReport {
    MovePlan plan;
    std::vector<MovedJoint> moved;  // in the robot file's order
    std::optional<std::string> refusal;  // nothing was sent (the plan's, or the options')
    std::optional<JointFailure> failure;  // the first joint, in file order, whose exchange failed

    bool ok() const { return !refusal && !failure; }
};

MovePlan PlanMove(const Robot& robot, RobotLines& lines, const JointTargets& targets);
MoveReport SendMove(RobotLines& lines, const MovePlan& plan, const MoveOptions& options);
MoveReport MoveJoints(const Robot& robot, RobotLines& lines, const JointTargets& targets,
                      const MoveOptions& options = {});

}  // namespace torvane::robot
