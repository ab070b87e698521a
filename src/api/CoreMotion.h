#pragma once
// A torvane::Motion as the motion core plays and files it, and back.
#include "servo/motion/MotionFile.h"
#include "torvane/Motion.hpp"

namespace torvane::api {

motion::Motion CoreMotion(const Motion& motion);

}  // namespace torvane::api
