#pragma once
// A robot's pose: every joint's angle, read the only way the line tells a
// position without moving a servo, the free request, which lets each joint's
// servo go limp (a loaded joint sags). So the caller must ask for it in so
// many words (`free = true`); without that nothing is sent.
//
// Each line frees its joints (those asked for) in the robot file's order, the
// lines at once; a line stops at its first failing exchange (the joints
// before it were freed). The lines forget their last targets of the joints
// the free request went to.
//
// `lines` are the robot's, opened from its file (RobotLines.h).
// Threads: one per line, joined before ReadPose returns. Time-outs: each
// line's rules.
#include <optional>
#include <string>
#include <vector>

#include "robot/Robot.h"
#include "robot/RobotLines.h"

namespace torvane::robot {

struct PoseRequest {
    bool free = false;  // the servos go free: must be asked for
    std::vector<std::string> joints{};  // those to read; empty: every joint
};

struct JointReading {
    std::string joint;
    int position = 0;  // as the servo reported it
    double degrees = 0;
    double radians = 0;
};

struct PoseReading {
    std::vector<JointReading> joints;  // the joints read, in file order
    // Every joint the free request went to, in file order: those read, and the
    // failing one (it may have taken it).
    std::vector<std::string> freed;
    std::optional<std::string> refusal;  // nothing was sent
    std::optional<JointFailure> failure;  // the first joint, in file order, whose exchange failed

    bool ok() const { return !refusal && !failure; }
};

PoseReading ReadPose(const Robot& robot, RobotLines& lines, const PoseRequest& request);

}  // namespace torvane::robot
