/*
 * Checks the names first, then walks the robot's joints rather than the names, so a name given
 * twice still yields one pointer, valid while the robot's joints stay put.
 */
#include "ChosenJoints.h"

#include <algorithm>

namespace torvane::robot {

ChosenJoints ChooseJoints(const Robot& robot, const std::vector<std::string>& names)
{
    ChosenJoints chosen;
    for (const std::string& name : names)
        if (!robot.JointNamed(name)) {
            chosen.refusal = NoSuchJoint(robot, name);
            return chosen;
        }
    for (const Joint& joint : robot.joints)
        if (names.empty() || std::find(names.begin(), names.end(), joint.declared.name) != names.end())
            chosen.joints.push_back(&joint);
    return chosen;
}

}  // namespace torvane::robot
