#pragma once
// A motion by joint names: the frames give each joint's angle in degrees, and
// the file names the robot it was made for, which a play compares with the
// robot file the user chose (the file records a name, never a path):
//
//   {"torvane_motion": 1, "robot": "biped",
//    "frames": [{"name": "kneel", "duration_ms": 500,
//                "positions_deg": {"left_knee": -30, "right_knee": -30},
//                "speed": {"left_knee": 60}, "stretch": {"right_knee": 40},
//                "ease": "smooth"}]}
//
// Such a file has no rate: each joint's line has the robot's. The rest is
// as in a motion by servo IDs (MotionFile.h): the first frame lists every
// joint of the motion, a later frame may leave one out (it holds its target),
// speed and stretch (0..127) are set before the frame starts, and a file is
// read by the same rules and refused whole, naming the frame and the field
// (a name quoted in a refusal is escaped and cut to a line). A joint name is
// as in a robot file: [a-z][a-z0-9_]*, at most 32 characters.
//
// Whether the joints are the robot's, and their angles within their ranges,
// only the robot can tell (robot/RobotMotion.h).
//
// Pure values and functions, apart from the loads and the save (files.h's
// whole-file reads and replacements); any thread.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "servo/motion/MotionFile.h"

namespace torvane::motion {

inline constexpr std::size_t kLongestJointName = 32;

// [a-z][a-z0-9_]*, at most kLongestJointName characters: the robot file's rule too.
bool IsJointName(const std::string& name);

using JointAngles = std::map<std::string, double>;  // joint name -> degrees, by name
using JointValues = std::map<std::string, int>;  // joint name -> live value 0..127

struct JointFrame {
    std::string name;  // may be empty
    int durationMs = 0;  // > 0
    JointAngles positionsDeg;  // finite
    JointValues speed;
    JointValues stretch;
    Ease ease = Ease::Linear;
};

struct JointMotion {
    std::string robot;  // the robot's name, as its robot file gives it; not empty
    std::vector<JointFrame> frames;

    // Every joint of the motion (the first frame's), by name.
    std::vector<std::string> Joints() const;
};

// nullopt when the motion may be played and saved, else why not, naming the
// frame and field. A motion without frames is valid (a recording starts one).
std::optional<std::string> CheckJointMotion(const JointMotion& motion);
// As CheckJointMotion for one frame at `index`, where the motion's first
// frame lists `joints` (the first frame is checked against its own).
std::optional<std::string> CheckJointFrame(const JointFrame& frame, std::size_t index, const JointAngles& joints);

// Throws MotionError naming the frame and field when the text is not a valid
// motion by joint names.
JointMotion ParseJointMotion(const std::string& text);
// Pretty JSON text with a final newline; the motion must be valid.
std::string JointMotionText(const JointMotion& motion);

// A motion file of either kind: by joint names when it names a robot.
using AnyMotion = std::variant<Motion, JointMotion>;
AnyMotion ParseAnyMotion(const std::string& text);
// Throw MotionError (naming the path) when the file is missing, unreadable or invalid.
AnyMotion LoadAnyMotion(const std::filesystem::path& path);
JointMotion LoadJointMotion(const std::filesystem::path& path);
// Throws MotionError when the motion is invalid or the file cannot be replaced.
void SaveJointMotion(const std::filesystem::path& path, const JointMotion& motion);

// "left_knee=-30 right_knee=12.5"
std::string JointAnglesText(const JointAngles& angles);
// As PoseNotSaved (MotionFile.h), with the pose as joint angles.
std::string PoseNotSaved(const std::string& problem, const JointAngles& pose);

}  // namespace torvane::motion
