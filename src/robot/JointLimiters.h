#pragma once
// Each joint's servo limiters, read from its block (reads only): what every
// target of a move, a motion or a control loop is checked against, beside the
// joint's own range (Joint.h). A block that fails the check-word guard has no
// limiters to trust: the joint is refused.
//
// Threads: the line's; one thread per line reads that line's joints.
// Time-outs: the line's rules.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "robot/Joint.h"
#include "robot/RobotLines.h"
#include "servo/Limiters.h"

namespace torvane::robot {

struct LineLimiters {
    std::map<std::string, servo::LimiterRange> byJoint;  // the line's joints up to a failure
    std::optional<JointFailure> failure;
    std::optional<std::string> refusal;  // a block failing the check-word guard: its limiters are no limits

    bool ok() const { return !failure && !refusal; }
};

// `joints` are on `line`, in the order to read them.
LineLimiters ReadLimiters(const OpenRobotLine& line, const std::vector<const Joint*>& joints);
// `joints` on any of `lines`, the lines at once (JointsByLine.h); the failure
// or refusal is the first in the order given.
LineLimiters ReadJointLimiters(const RobotLines& lines, const std::vector<const Joint*>& joints);

JointFailure FailureOn(const OpenRobotLine& line, const std::string& joint, servo::Status status, int systemError);

}  // namespace torvane::robot
