#pragma once
// A robot: its file and the calibration that fits it, joint by joint, in the
// robot file's order. What every robot operation (RobotCheck.h, Pose.h,
// JointMove.h) works from; the lines themselves are opened apart
// (RobotLines.h), so one Robot may serve several runs.
//
// Plain values; any thread. LoadRobot reads files (blocking, local).
#include <filesystem>
#include <string>
#include <vector>

#include "robot/CalibrationFile.h"
#include "robot/Joint.h"
#include "robot/RobotFile.h"

namespace torvane::robot {

struct Robot {
    RobotFile file;
    std::vector<Joint> joints;  // in file order
    std::filesystem::path calibrationFile;
    // Calibration entries that do not fit (another robot, another address):
    // reported, not applied (ApplyCalibration).
    std::vector<std::string> calibrationNotes;

    const Joint* JointNamed(const std::string& name) const;
};

Robot RobotOf(RobotFile file, const Calibrations& calibrations);

// "the robot has no joint \"left_kne\" (its joints: left_knee, right_knee)",
// the name escaped and cut to a line (it may come from any file or argument).
std::string NoSuchJoint(const Robot& robot, const std::string& name);

// The robot file, then its calibration file when there is one. Throws
// RobotFileError or CalibrationError; a bad calibration file is refused, not
// applied in part.
Robot LoadRobot(const std::filesystem::path& robotFile);

}  // namespace torvane::robot
