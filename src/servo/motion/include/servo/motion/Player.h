#pragma once
// Plays a motion: the first frame's targets go out at once (each servo moves
// there at its own speed) and the player waits the frame's duration; every
// later frame is interpolated from the previous frame's targets at a steady
// tick, each tick one position command per servo in ID order. A frame's
// speed and stretch are set before it starts. A loop interpolates from the
// last frame back to the first.
//
// The schedule never drifts: tick times are fixed from the start of the play
// (each frame's ticks end exactly on the frame's end), and each tick's
// targets are computed for its scheduled time. A tick that ends after the
// next one's time is an overrun: the next starts at once, late, and ticks
// whose time has passed are skipped in favour of the latest one due, so the
// play catches up by time, not by count; the last tick, exactly on the last
// frame, is never skipped.
//
// The player never sends the free request, unless asked to at the end; when
// stopped (the stop request is asked before each tick and while waiting, in
// slices of at most one tick) or when a servo fails, the servos hold the last
// target sent.
//
// A servo that misses an answer is not given up on at once (servo/Silence.h):
// a tick's target is resent by the next tick, and a command sent only once
// (a frame's speed or stretch, the last tick's target, the free request at
// the end) is sent again at once, until the servo answers or has missed
// kSilentAfter in a row. The report counts the misses of each servo.
//
// Time: on a PlayClock, which tests replace. Threads: the caller's; the output
// and the clock are borrowed for the call.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "servo/Port.h"
#include "servo/Status.h"
#include "servo/motion/MotionFile.h"

namespace torvane::motion {

class PlayClock {
public:
    virtual ~PlayClock() = default;
    virtual servo::TimePoint Now() = 0;
    // Returns at `deadline` (or soon after).
    virtual void SleepUntil(servo::TimePoint deadline) = 0;
};

// The steady clock and the thread's sleep.
class SteadyPlayClock : public PlayClock {
public:
    servo::TimePoint Now() override;
    void SleepUntil(servo::TimePoint deadline) override;
};

// What a play sends, to servos of the motion's rate.
class MotionOutput {
public:
    virtual ~MotionOutput() = default;
    virtual servo::Result<int> SendTarget(int id, int target) = 0;
    virtual servo::Status SetSpeed(int id, int value) = 0;
    virtual servo::Status SetStretch(int id, int value) = 0;
    virtual servo::Result<int> Free(int id) = 0;
};

struct PlayOptions {
    int hz = 50;  // ticks a second, 1..1000
    double tempo = 1.0;  // every duration is divided by it: 2 plays twice as fast
    int loops = 1;  // 0: until stopped
    bool freeAtEnd = false;
    // The play's time 0, when its first frame goes out; empty: at once. Plays
    // on several lines given one origin tick on one schedule.
    std::optional<servo::TimePoint> origin{};
};

// How a front end writes each option, as it stands before its value: "--hz "
// on the command line, "hz=" in Python.
struct PlayOptionNames {
    std::string hz;
    std::string tempo;
    std::string loops;
};

// An option that cannot be used: which, its value and why.
struct OptionProblem {
    std::string option;  // "hz", "tempo", "loops"
    std::string value;  // as given: "0", "nan"
    std::string problem;  // "ticks a second are 1..1000"
};

// nullopt when the options may be used, else the first that cannot.
std::optional<OptionProblem> PlayOptionProblem(const PlayOptions& options);
// The same as a sentence, naming the option as `names` write it ("--hz 0:
// ticks a second are 1..1000").
std::optional<std::string> CheckPlayOptions(const PlayOptions& options, const PlayOptionNames& names);

struct TickStart {
    std::size_t frame;  // index in the motion
    servo::TimePoint scheduled;
    servo::TimePoint started;  // just before its first command
};

// Members may be empty; called on the player's thread.
struct PlayListener {
    std::function<void(std::size_t frame, int loop, std::chrono::nanoseconds sinceStart)> frameStarted;
    std::function<void(const TickStart&)> tickStarted;
};

enum class PlayEnd { Done, Stopped, ServoFailed };

struct PlayReport {
    PlayEnd end = PlayEnd::Done;
    // ServoFailed: the servo, the frame being played and the exchange's status
    // (a missed answer: the servo missed kSilentAfter in a row).
    int failedId = -1;
    std::size_t frame = 0;
    servo::Status status = servo::Status::Ok;
    int systemError = 0;
    long ticks = 0;  // ticks sent (the first frame's targets count as one)
    long overruns = 0;  // ticks that ended after the next one's time
    long skipped = 0;  // ticks left out to catch up
    std::chrono::nanoseconds elapsed{0};  // from the first command to the end
    std::chrono::nanoseconds planned{0};  // the sum of the durations played, after tempo
    // What a tick took on average, from its first command to its last answer
    // (or missed answer): the period this line can hold for these servos.
    std::chrono::nanoseconds meanTick{0};
    ServoValues lastSent;  // the last target sent to each servo
    std::map<int, long> misses;  // servo ID -> exchanges it did not answer (tolerated, or the last ones)
};

using StopAsked = std::function<bool()>;

// The motion must be valid (CheckMotion) and the options too.
PlayReport PlayMotion(const Motion& motion, MotionOutput& output, PlayClock& clock, const PlayOptions& options,
                      const StopAsked& stop = {}, const PlayListener& listener = {});

}  // namespace torvane::motion
