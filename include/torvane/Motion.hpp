#pragma once
// Several servos at once: a Group of one line's servos, moved together or let
// go to be posed by hand, and a Motion (poses with durations) that a Line
// plays back on a steady tick.
//
//   torvane::Group legs = line.Group({3, 4});
//   std::map<int, int> pose = legs.Free();    // posed by hand, read back
//   torvane::Motion motion(1250000);
//   motion.AddFrame({.name = "stand", .duration = 800ms, .positions = pose});
//   motion.Save("kneel.json");
//   motion.Record(legs, "kneel.json", 500ms, "kneel");  // posed again: read, added, saved
//   line.Play(torvane::Motion::Load("kneel.json"), {.hz = 50});
//
// Every target is checked against its servo's limiters before anything is
// sent; a play never lets a servo go unless asked (a posed robot would
// collapse). Failures throw torvane::Error (Error.hpp).
#include <chrono>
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

struct Frame {
    std::string name{};  // may be empty
    std::chrono::milliseconds duration{0};  // above 0
    std::map<int, int> positions{};  // servo ID -> target, 1..16383; the first frame lists every servo
    std::map<int, int> speed{};  // servo ID -> live speed 0..127, set before the frame starts
    std::map<int, int> stretch{};  // servo ID -> live stretch 0..127
    Ease ease = Ease::Linear;
};

class Group;

// The frames of a motion file ("torvane_motion": 1, JSON), at one line rate.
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
    std::function<bool()> stop{};  // asked before every tick; true ends the play, the servos holding
};

struct PlayReport {
    bool stopped = false;  // `stop` ended it
    long ticks = 0;
    long overruns = 0;  // ticks that ended after the next one's time
    long skipped = 0;  // ticks left out to keep time
    std::chrono::nanoseconds elapsed{0};
    std::chrono::nanoseconds planned{0};  // the sum of the durations played, after tempo
    std::map<int, int> lastSent{};  // servo ID -> the last target sent
    // Servo ID -> the answers it missed: each tick's target was resent by the
    // next tick, a command sent once (speed, stretch, the last target) at once.
    std::map<int, long> misses{};
};

struct GroupMoveOptions {
    std::optional<int> speed{};  // 0..127, set on each servo first
    std::optional<int> stretch{};
};

struct LineState;

// Servos of one line at one rate, in ID order.
class Group {
public:
    const std::vector<int>& ids() const { return ids_; }
    int rate() const { return rate_; }

    // The free request to each: they go free, so they can be posed by hand.
    // Returns servo ID -> the position each reported.
    std::map<int, int> Free();
    // Each target sent at once, after all were checked (InvalidValue, nothing
    // sent, for one beyond its servo's limiters). Returns servo ID -> the
    // position each reported.
    std::map<int, int> Move(const std::map<int, int>& targets, GroupMoveOptions options = {});
    // Glides to the targets over `duration` (1 ms .. 1 h) on a 50 Hz tick,
    // from the target this line last sent each servo by any call (a Servo's
    // Move() or MoveToAngle(), a group's Move(), a Glide() or a play); a
    // servo with none, or let go since (a free request), goes straight
    // there. Checked as Move() is; the line's stop request ends it with the
    // servos holding (Stopped), Close() on another thread too (PortError).
    // Returns servo ID -> the target last sent.
    std::map<int, int> Glide(const std::map<int, int>& targets, std::chrono::milliseconds duration,
                             GroupMoveOptions options = {});

private:
    friend class Line;
    Group(std::shared_ptr<LineState> line, std::vector<int> ids, int rate)
        : line_(std::move(line)), ids_(std::move(ids)), rate_(rate)
    {}

    std::shared_ptr<LineState> line_;
    std::vector<int> ids_;
    int rate_;
};

}  // namespace torvane
