#pragma once
// A Motion: poses of several servos with durations, at one line rate, kept
// in a motion file ("torvane_motion": 1, JSON), which a Line plays back on a
// steady tick (Line::Play) and a Group records, posed by hand
// (Motion::Record, Line.hpp).
//
//   torvane::Motion motion(1250000);
//   motion.AddFrame({.name = "stand", .duration = 800ms, .positions = {{3, 7500}, {4, 7500}}});
//   motion.Save("kneel.json");
//   line.Play(torvane::Motion::Load("kneel.json"), {.hz = 50});
//
// Every frame is checked as it is added; every target is checked against its
// servo's limiters before a play sends anything; a play never lets a servo
// go unless asked (a posed robot would collapse). Failures throw
// torvane::Error (Error.hpp).
//
// A Motion is a value: copies are independent. Not for several threads at
// once unless none changes it.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "torvane/Error.hpp"

namespace torvane {

enum class Ease {
    Linear,
    Smooth,  // minimum jerk: starts and ends at rest
};

// "linear", "smooth": the words of a motion file.
const char* EaseName(Ease ease);

struct Frame {
    std::string name{};  // may be empty
    std::chrono::milliseconds duration{0};  // above 0
    std::map<int, int> positions{};  // servo ID -> target, 1..16383; the first frame lists every servo
    std::map<int, int> speed{};  // servo ID -> live speed 0..127, set before the frame starts
    std::map<int, int> stretch{};  // servo ID -> live stretch 0..127
    Ease ease = Ease::Linear;
};

class Group;

class Motion {
public:
    explicit Motion(int rate);  // 115200, 625000 or 1250000 (InvalidValue otherwise)
    // FileError when the file cannot be read or is no valid motion (naming the frame and field).
    static Motion Load(const std::filesystem::path& path);
    // Replaces the file whole; FileError when it cannot be written.
    void Save(const std::filesystem::path& path) const;

    // Checked with the frames before it: InvalidValue naming the frame and
    // field, and the motion is left as it was.
    void AddFrame(Frame frame);
    void SetLabel(int id, std::string label);  // an optional name for a servo ("left knee")

    // A pose taught by hand: the free request to `group`'s servos (they go
    // free and tell where they are), their positions added as a frame and
    // the motion saved to `path`. Checked before any servo is let go: the
    // group's rate must be the motion's and its servos the first frame's
    // (InvalidValue), and the file must be writable there (FileError). A save
    // that fails once the servos are free throws FileError telling the
    // positions read; the frame stays in the motion. Returns servo ID -> the
    // position each reported.
    std::map<int, int> Record(Group& group, const std::filesystem::path& path, std::chrono::milliseconds duration,
                              std::string name = {});

    int rate() const { return rate_; }
    const std::vector<Frame>& frames() const { return frames_; }
    const std::map<int, std::string>& labels() const { return labels_; }
    // The servos of the motion: those of its first frame, by ID.
    std::vector<int> ids() const;
    // Each frame's pose: every servo's target at the frame's end (a servo a
    // frame leaves out holds its target). What a play sends, frame by frame.
    std::vector<std::map<int, int>> Poses() const;
    // "frame 2 (\"kneel\")" or "frame 3", counting from 1: how messages name
    // the frame at `index`. A name from a file may hold any bytes: escape it
    // before it goes to a terminal.
    std::string FrameName(std::size_t index) const;

private:
    int rate_;
    std::vector<Frame> frames_;
    std::map<int, std::string> labels_;
};

struct PlayOptions {
    int hz = 50;  // ticks a second, 1..1000
    double tempo = 1.0;  // every duration is divided by it: 2 plays twice as fast
    int loops = 1;  // 0: until `stop` says so
    bool freeAtEnd = false;  // let the servos go once the motion has ended
    // Every check (each servo answers, each target within its limiters) and
    // nothing more: no target, no speed or stretch is sent. Motion::Poses()
    // is the plan.
    bool dryRun = false;
    std::function<bool()> stop{};  // asked before every tick; true ends the play, the servos holding
    // Called as each frame starts, on the play's thread: the frame's index,
    // the loop (0 first) and the time since the play started. Empty: not called.
    std::function<void(std::size_t frame, int loop, std::chrono::nanoseconds sinceStart)> frameStarted{};
};

struct PlayReport {
    bool stopped = false;  // `stop` ended it
    std::size_t frame = 0;  // the frame played last (when stopped: the one it stopped in)
    long ticks = 0;
    long overruns = 0;  // ticks that ended after the next one's time
    long skipped = 0;  // ticks left out to keep time
    std::chrono::nanoseconds elapsed{0};
    std::chrono::nanoseconds planned{0};  // the sum of the durations played, after tempo
    // What a tick took on average, from its first command to its last answer:
    // the shortest period this line holds for these servos (1 s / meanTick
    // ticks a second), measured on the play's own ticks.
    std::chrono::nanoseconds meanTick{0};
    std::map<int, int> lastSent{};  // servo ID -> the last target sent
    // Servo ID -> the answers it missed: each tick's target was resent by the
    // next tick, a command sent once (speed, stretch, the last target) at once.
    std::map<int, long> misses{};
};

}  // namespace torvane
