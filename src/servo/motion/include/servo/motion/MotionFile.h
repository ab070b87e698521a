#pragma once
// A motion: poses of several servos (frames) with durations, on one line at
// one rate, and its JSON file, which people also write by hand:
//
//   {"torvane_motion": 1, "rate": 1250000, "servos": {"3": "left knee"},
//    "frames": [{"name": "stand", "duration_ms": 800, "positions": {"3": 7500},
//                "speed": {"3": 60}, "stretch": {"3": 40}, "ease": "smooth"}]}
//
// The first frame lists every servo of the motion; a later frame may leave a
// servo out (it holds its target). Speed and stretch are the servos' live
// values, set before the frame starts. A file is checked whole before anything
// uses it: a refusal names the frame and the field ("frame 2 (\"kneel\"):
// positions.3: 0 is outside 1..16383").
//
// Pure values and functions, apart from LoadMotion/SaveMotion (files.h's
// whole-file reads and replacements); any thread.
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvane::motion {

inline constexpr int kMotionVersion = 1;

enum class Ease { Linear, Smooth };

using ServoValues = std::map<int, int>;  // servo ID -> value, in ID order

struct MotionFrame {
    std::string name;  // may be empty
    int durationMs = 0;  // > 0
    ServoValues positions;  // 1..16383
    ServoValues speed;  // 0..127
    ServoValues stretch;  // 0..127
    Ease ease = Ease::Linear;
};

struct Motion {
    int rate = 0;  // bit/s, one of the rate table's
    std::map<int, std::string> labels;  // optional names of servos
    std::vector<MotionFrame> frames;

    // Every servo of the motion (the first frame's), in ID order.
    std::vector<int> ServoIds() const;
};

class MotionError : public std::runtime_error {
public:
    // `systemError`: the errno of the file's system call that failed; 0 when
    // the motion itself was refused.
    explicit MotionError(const std::string& message, int systemError = 0)
        : std::runtime_error(message), systemError_(systemError)
    {}
    int SystemError() const { return systemError_; }

private:
    int systemError_;
};

// nullopt when the motion may be played and saved, else why not, naming the
// frame and field. A motion without frames is valid (record starts one).
std::optional<std::string> CheckMotion(const Motion& motion);
// As CheckMotion for one frame at `index`, where the motion's first frame
// lists `servos` (the first frame is checked against its own positions):
// adding a frame costs that frame, not the motion.
std::optional<std::string> CheckFrame(const MotionFrame& frame, std::size_t index, const ServoValues& servos);

// Throws MotionError naming the frame and field when the text is not a valid
// motion: also for a key given twice in one object, an ID not written as a
// plain number ("05"), or nesting deeper than any motion's (refused while
// parsing, so no file can exhaust the stack). A value quoted in the message
// is cut to a line (files::Excerpt).
Motion ParseMotion(const std::string& text);
// Pretty JSON text with a final newline; the motion must be valid.
std::string MotionText(const Motion& motion);

// Throws MotionError (naming the path) when the file is missing, unreadable or invalid.
Motion LoadMotion(const std::filesystem::path& path);
// Throws MotionError when the motion is invalid or the file cannot be replaced.
void SaveMotion(const std::filesystem::path& path, const Motion& motion);
// Throws MotionError when SaveMotion could certainly not replace the file (no
// folder, one it may not write, another user's link in a shared folder);
// writes nothing. A recording asks before it lets the servos go.
void CheckSavable(const std::filesystem::path& path);

// "3=7500 4=8000"
std::string ServoValuesText(const ServoValues& values);
// What a recording says when its file cannot be written (`problem`): before
// the free request that nothing was let go, after it where the servos were,
// so the pose taught by hand is not lost.
std::string NothingLetGo(const std::string& problem);
std::string PoseNotSaved(const std::string& problem, const ServoValues& pose);

// "frame 2 (\"kneel\")" or "frame 2", counting from 1; a long name is cut
// (files::Excerpt). Not escaped: names come from files, show them through
// files::Printable.
std::string FrameNaming(const Motion& motion, std::size_t index);
std::string FrameNaming(std::size_t index, const std::string& name);
const char* EaseName(Ease ease);

}  // namespace torvane::motion
