#pragma once
// The joints an operation is asked for by name (set-up, calibration, limits):
// the robot's own joints, in its file's order whatever order the names came
// in, or a refusal naming the unknown one before anything is sent.
//
// Pure functions; any thread.
#include <optional>
#include <string>
#include <vector>

#include "robot/Robot.h"

namespace torvane::robot {

struct ChosenJoints {
    std::vector<const Joint*> joints;  // into the robot; in file order
    std::optional<std::string> refusal;  // NoSuchJoint's sentence
};

// No names: every joint.
ChosenJoints ChooseJoints(const Robot& robot, const std::vector<std::string>& names);

}  // namespace torvane::robot
