#pragma once
// Joint angles given in radians, as the robot layer takes them: in degrees.
#include "robot/Joint.h"
#include "torvane/JointMotion.hpp"

namespace torvane::api {

inline JointAngles DegreesOfRadians(const JointAngles& radians)
{
    JointAngles degrees;
    for (const auto& [joint, angle] : radians)
        degrees[joint] = robot::DegreesOfRadians(angle);
    return degrees;
}

}  // namespace torvane::api
