#pragma once
// A JointMotion: frames of joint angles in degrees, by joint name, for the
// robot it names, kept in a motion file by joint names ("torvane_motion": 1,
// JSON), which a Robot plays on all its lines on one schedule (Robot::Play)
// and records, posed by hand (Robot::RecordFrame; Robot.hpp):
//
//   {"torvane_motion": 1, "robot": "biped",
//    "frames": [{"name": "kneel", "duration_ms": 500,
//                "positions_deg": {"left_knee": -30, "right_knee": -30},
//                "speed": {"left_knee": 60}, "ease": "smooth"}]}
//
//   torvane::JointMotion motion("biped");
//   motion.AddFrame({.name = "kneel", .duration = 500ms, .positionsDeg = {{"left_knee", -30}}});
//   motion.Save("kneel.json");
//   robot.Play(torvane::JointMotion::Load("kneel.json"));
//
// The file names the robot it was made for by the robot file's `name`,
// never by a path: the user chooses the robot file, and a play refuses a
// motion made for another robot. It has no rate (each joint's line has the
// robot's). The first frame lists every joint of the motion; a later frame
// may leave one out (it holds its target). Whether the joints are the
// robot's, and every angle within its joint's range, only the robot can tell
// (Robot::Play checks before it sends anything). A motion by servo IDs is a
// Motion (Motion.hpp).
//
// Every frame is checked as it is added. Failures throw torvane::Error
// (Error.hpp): InvalidValue for a frame, FileError for a file.
//
// A JointMotion is a value: copies are independent. Not for several threads
// at once unless none changes it.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "torvane/Error.hpp"
#include "torvane/Motion.hpp"

namespace torvane {

// Joint name -> angle (degrees, or radians where a call says so).
using JointAngles = std::map<std::string, double>;

struct JointFrame {
    std::string name{};  // may be empty
    std::chrono::milliseconds duration{0};  // above 0
    JointAngles positionsDeg{};  // joint -> degrees, finite; the first frame lists every joint
    std::map<std::string, int> speed{};  // joint -> live speed 0..127, set before the frame starts
    std::map<std::string, int> stretch{};  // joint -> live stretch 0..127
    Ease ease = Ease::Linear;
};

// The two kinds of motion file: by servo IDs (a Motion) and by joint names
// (a JointMotion, which names its robot).
enum class MotionKind { ByServoIds, ByJointNames };

// The kind of motion the file at `path` holds, the file read and checked
// whole as its Load does: a program that takes either kind loads it then as
// that kind. FileError when it cannot be read or is no valid motion of
// either kind (naming the frame and field).
MotionKind MotionKindOf(const std::filesystem::path& path);

class JointMotion {
public:
    // `robot`: the name of the robot it is for, as its robot file gives it
    // (InvalidValue when empty).
    explicit JointMotion(std::string robot);
    // FileError when the file cannot be read or is no valid motion by joint
    // names (naming the frame and field; a motion by servo IDs is refused
    // too, with the advice to load it as a Motion).
    static JointMotion Load(const std::filesystem::path& path);
    // Replaces the file whole; FileError when it cannot be written.
    void Save(const std::filesystem::path& path) const;

    // Checked with the frames before it: InvalidValue naming the frame and
    // field, and the motion is left as it was. A joint name is as in a robot
    // file: [a-z][a-z0-9_]*, at most 32 characters.
    void AddFrame(JointFrame frame);

    const std::string& robot() const { return robot_; }
    const std::vector<JointFrame>& frames() const { return frames_; }
    // The joints of the motion: those of its first frame, by name.
    std::vector<std::string> joints() const;
    // Each frame's pose: every joint's angle at the frame's end (a joint a
    // frame leaves out holds its angle).
    std::vector<JointAngles> Poses() const;
    // "frame 2 (\"kneel\")" or "frame 3", counting from 1, as messages name
    // the frame at `index`. A name from a file may hold any bytes: escape it
    // before it goes to a terminal.
    std::string FrameName(std::size_t index) const;

private:
    std::string robot_;
    std::vector<JointFrame> frames_;
};

}  // namespace torvane
