#pragma once
// A motion by joint names checked on a robot's lines and played on all of
// them at once, for Robot::Play and a Robot::Move with a duration: the
// robot layer's reports turned into errors naming the joint, its line and
// the frame.
#include <cstddef>
#include <functional>

#include "RobotImpl.h"
#include "robot/RobotMotion.h"
#include "robot/RobotPlayer.h"

namespace torvane::api {

// The motion resolved for the robot and every target checked on its lines
// (reads only): throws for a refusal (InvalidValue naming the frame; a
// motion that does not fit the robot is a FileError) or a failed read.
robot::RobotMotion CheckedRobotMotion(const robot::Robot& robot, robot::RobotLines& lines,
                                      const motion::JointMotion& motion);

// Plays a checked motion. Throws for a line that failed (naming the joint,
// its line and the frame; the others hold) and when the robot was closed;
// returns the report of a play that was done or stopped. `frame` is the
// frame started last.
robot::RobotPlayReport PlayChecked(RobotState& state, robot::RobotLines& lines, const robot::RobotMotion& motion,
                                   const motion::PlayOptions& options, const std::function<bool()>& stop,
                                   const robot::RobotPlayListener& listener, std::size_t& frame);

}  // namespace torvane::api
