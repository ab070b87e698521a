#pragma once
// Recording a robot's pose as a frame of a motion by joint names
// (servo/motion/JointMotionFile.h): the joints asked for go free, each tells
// its position (the free request, the only way the line tells one without
// moving the servo: a loaded joint sags), and their angles in degrees are
// appended to the file as a frame. Played back on the same robot, the frame
// takes each joint to the position it told.
//
// Before any joint is let go: the file, when there is one, must be a motion
// for this robot whose first frame holds every joint asked for; the frame
// must be valid; the file must be one that can be replaced (CheckSavable).
// A pose that cannot be saved afterwards (a full disk) is reported with its
// angles, so what was taught by hand is not lost.
//
// Threads: ReadPose's (one per line). Time-outs: each line's rules.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "robot/Pose.h"
#include "robot/Robot.h"
#include "robot/RobotLines.h"
#include "servo/motion/JointMotionFile.h"

namespace torvane::robot {

struct RecordRequest {
    std::vector<std::string> joints;  // those to record; empty: every joint
    int durationMs = 0;  // the frame's, above 0
    std::string name;  // the frame's, may be empty
};

struct PoseRecord {
    motion::JointFrame frame;  // the frame appended
    std::size_t frameIndex = 0;  // its place in the file, from 0
    PoseReading pose;  // what the joints told (and which were freed)
    std::optional<std::string> refusal;  // nothing was let go
    // The joints went free and told their angles, but the file was not
    // written (the message gives the angles), or a servo told a position no
    // target can be (nothing recorded).
    std::optional<std::string> notSaved;

    bool ok() const { return !refusal && !notSaved && pose.ok(); }
};

// The frame of a pose: every joint read, its angle in degrees.
motion::JointFrame FrameOfPose(const PoseReading& pose, int durationMs, const std::string& name);

PoseRecord RecordPose(const Robot& robot, RobotLines& lines, const std::filesystem::path& file,
                      const RecordRequest& request);

}  // namespace torvane::robot
