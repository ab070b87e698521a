#pragma once
// A motion by joint names (servo/motion/JointMotionFile.h) made a robot's:
// each joint's angles turned into its servo's positions through the joint's
// zero and direction (Joint.h), split into one motion by servo IDs per line,
// at the line's rate, every frame on every line (a frame that moves none of a
// line's joints holds them), so the lines can play on one schedule
// (RobotPlayer.h).
//
// Two steps, both before anything is sent:
//  - ResolveJointMotion, without a line: the motion must be for this robot
//    (its `robot` is the robot file's name) and name only the robot's joints.
//    A refusal here is of the bad-file kind: the file does not fit the robot.
//  - CheckRobotMotion, on the lines: each joint's limiters read from its
//    servo's block (reads only), then every target of every frame checked
//    against its joint's range and its servo's limiters (the one target
//    check, Joint.h). One target refused, none is played.
//
// Threads: CheckRobotMotion reads each line on a thread of its own, joined
// before it returns. Time-outs: each line's rules.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "robot/Robot.h"
#include "robot/RobotLines.h"
#include "servo/motion/JointMotionFile.h"
#include "servo/motion/MotionFile.h"

namespace torvane::robot {

struct LineMotion {
    std::string line;  // the robot line's name
    motion::Motion motion;  // the line's joints by servo ID, at the line's rate
    std::map<int, std::string> joints;  // servo ID -> joint name
};

struct RobotMotion {
    motion::JointMotion source;
    std::vector<LineMotion> lines;  // the lines with a joint in the motion, in the robot file's order
};

struct MotionResolution {
    std::optional<RobotMotion> motion;
    // The motion is for another robot, names a joint the robot lacks, or has
    // no frames: nothing may be sent.
    std::optional<std::string> refusal;

    bool ok() const { return motion.has_value(); }
};

MotionResolution ResolveJointMotion(const Robot& robot, const motion::JointMotion& motion);

struct MotionCheck {
    // "frame 2 (\"kneel\"): left_knee to -100 degrees: outside its limits_deg -90..10 degrees",
    // or a block failing the check-word guard: nothing may be sent.
    std::optional<std::string> refusal;
    std::optional<JointFailure> failure;  // a block read failed: nothing may be sent

    bool ok() const { return !refusal && !failure; }
};

MotionCheck CheckRobotMotion(const Robot& robot, RobotLines& lines, const RobotMotion& motion);

}  // namespace torvane::robot
