#pragma once
// What a torvane::Line and its handles (Servo, Group, Follow) share: the
// opened line, until Close(). Line::Impl is this state under the name the
// public header declares; the code of the library takes it as a LineState.
//
// Each operation holds the opened line through a LineUse while it runs.
// Close() marks the line closed, which every operation asks before its next
// frame (the stop request of scans, searches, glides, plays and follows
// includes it, and their waits wake at once), then waits until the uses of
// other threads have ended and lets the port go: nothing is sent after it
// returns. A Close() from inside an operation (a stop request that closes)
// does not wait for that operation itself; the port then closes when it ends.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "servo/Port.h"
#include "servo/motion/TargetMemory.h"
#include "servo/tasks/LineOpening.h"
#include "servo/tasks/ServoSearch.h"
#include "torvane/Line.hpp"

namespace torvane::api {

class LineState;

// One operation's hold on the opened line.
class LineUse {
public:
    LineUse(LineState& state, std::shared_ptr<tasks::OpenedLine> line);
    ~LineUse();
    LineUse(const LineUse&) = delete;
    LineUse& operator=(const LineUse&) = delete;

    tasks::OpenedLine& operator*() const { return *line_; }
    tasks::OpenedLine* operator->() const { return line_.get(); }

private:
    LineState& state_;
    std::shared_ptr<tasks::OpenedLine> line_;
};

class LineState {
public:
    LineState(std::unique_ptr<tasks::OpenedLine> opened, std::optional<int> rate, tasks::StopRequest stop);
    LineState(const LineState&) = delete;
    LineState& operator=(const LineState&) = delete;

    const std::string port;
    const std::string device;
    const std::optional<int> rate;  // where servos are looked for first; empty: every rate

    // The opened line for one operation; PortError once the line is closed.
    LineUse Use();
    void Close();
    bool Closed() const { return closed_.load(); }

    // The line's stop request, or Close(): what every operation asks between two frames.
    tasks::StopRequest StopRequest();
    // Throws when the stop request ended a call: PortError when it was
    // Close() (`during` says where, e.g. " during frame 2"), else Stopped.
    void ThrowIfStopped(bool stopped, const std::string& during = {}) const;
    [[noreturn]] void ThrowClosed(const std::string& during) const;
    // Sleeps until `deadline`, or until Close(); false when the line was closed.
    bool SleepUntil(servo::TimePoint deadline);
    // Waits until `deadline`, asking the stop request at least every 10 ms;
    // false when it asked to stop (or the line was closed).
    bool WaitUntil(servo::TimePoint deadline);

    // Servo ID -> the last target any call sent it; a glide starts there.
    // Forgotten when the servo is let go. The same memory the robot's lines keep.
    motion::TargetMemory& Targets() { return targets_; }

private:
    friend class LineUse;

    const tasks::StopRequest stop_;  // LineOptions::stop
    mutable std::mutex guard_;  // of what follows
    std::condition_variable changed_;  // a use ended, or the line was closed
    std::shared_ptr<tasks::OpenedLine> opened_;
    std::atomic<bool> closed_{false};
    std::multiset<std::thread::id> users_;  // the threads of the uses running
    motion::TargetMemory targets_;
};

// The PortError of a call on a closed line (or a Line moved from).
[[noreturn]] void ThrowLineClosed(const std::string& port);

}  // namespace torvane::api

namespace torvane {

class Line::Impl : public api::LineState {
public:
    using LineState::LineState;
};

}  // namespace torvane
