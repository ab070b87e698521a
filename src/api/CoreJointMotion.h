#pragma once
// A torvane::JointMotion as the motion core checks, files and the robot
// layer plays it, and its frames back.
#include "servo/motion/JointMotionFile.h"
#include "torvane/JointMotion.hpp"

namespace torvane::api {

motion::JointMotion CoreJointMotion(const JointMotion& motion);
motion::JointFrame CoreJointFrame(const JointFrame& frame);
JointFrame PublicJointFrame(const motion::JointFrame& frame);

}  // namespace torvane::api
