/*
 * Joins a robot file and its calibrations into one Robot, with a joint for each declaration in
 * file order. LoadRobot reads both files and RobotOf combines them. Where no calibrations are
 * read, an empty set takes their place.
 */
#include "robot/Robot.h"

#include <algorithm>

#include "files/PrintableText.h"
#include "robot/CalibrationStore.h"

namespace torvane::robot {

const Joint* Robot::JointNamed(const std::string& name) const
{
    const auto found =
            std::find_if(joints.begin(), joints.end(), [&](const Joint& j) { return j.declared.name == name; });
    // The pointer leads into joints and lasts only until that vector changes.
    return found == joints.end() ? nullptr : &*found;
}

Robot RobotOf(RobotFile file, const Calibrations& calibrations)
{
    AppliedCalibration applied = ApplyCalibration(file, calibrations);
    Robot robot;
    robot.calibrationFile = CalibrationPathOf(file);
    for (const JointDeclaration& declared : file.joints) {
        // LineNamed must find the line here; the robot file's reader ensures it by refusing a
        // joint on an undeclared line.
        Joint joint{declared, file.LineNamed(declared.line)->bitRate, std::nullopt};
        if (const auto entry = applied.applied.find(declared.name); entry != applied.applied.end())
            joint.calibration = entry->second;
        robot.joints.push_back(std::move(joint));
    }
    robot.calibrationNotes = std::move(applied.notApplied);
    // Moved last, because the steps above still read file.
    robot.file = std::move(file);
    return robot;
}

std::string NoSuchJoint(const Robot& robot, const std::string& name)
{
    std::string names;
    for (const Joint& joint : robot.joints)
        names += (names.empty() ? "" : ", ") + joint.declared.name;
    return "the robot has no joint \"" + files::Printable(files::Excerpt(name)) + "\" (its joints: " + names + ")";
}

Robot LoadRobot(const std::filesystem::path& robotFile)
{
    RobotFile file = LoadRobotFile(robotFile);
    const Calibrations calibrations = ReadCalibrationFile(CalibrationPathOf(file)).value_or(Calibrations{});
    return RobotOf(std::move(file), calibrations);
}

}  // namespace torvane::robot
