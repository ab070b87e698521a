#pragma once
// What a torvane::Line and every Servo found on it share: the opened line,
// until Close().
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

#include "api/Failures.h"
#include "servo/Port.h"
#include "servo/tasks/LineOpening.h"
#include "servo/tasks/ServoSearch.h"
#include "torvane/torvane.hpp"

namespace torvane {

struct LineState;

// One operation's hold on the opened line.
class LineUse {
public:
    LineUse(LineState& state, std::shared_ptr<servo::OpenedLine> line);
    ~LineUse();
    LineUse(const LineUse&) = delete;
    LineUse& operator=(const LineUse&) = delete;

    servo::OpenedLine& operator*() const { return *line_; }
    servo::OpenedLine* operator->() const { return line_.get(); }

private:
    LineState& state_;
    std::shared_ptr<servo::OpenedLine> line_;
};

struct LineState {
    std::string port;
    std::string device;
    std::optional<int> rate;  // where servos are looked for first; empty: every rate
    api::Wording words;
    servo::StopRequest stop;  // LineOptions::stop

    // The opened line for one operation; PortError once the line is closed.
    LineUse Use();
    void Close();
    bool Closed() const { return closed.load(); }

    // The line's stop request, or Close(): what every operation asks between two frames.
    servo::StopRequest StopRequest();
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
    // Forgotten when the servo is let go.
    std::map<int, int> LastTargets() const;
    void NoteTargets(const std::map<int, int>& sent);
    void ForgetTargets(const std::vector<int>& ids);

    mutable std::mutex guard;  // of what follows
    std::condition_variable changed;  // a use ended, or the line was closed
    std::shared_ptr<servo::OpenedLine> opened;
    std::atomic<bool> closed{false};
    std::multiset<std::thread::id> users;  // the threads of the uses running
    std::map<int, int> lastTargets;
};

// A block read as the API shows it: every parameter by machine name, and
// whether its check words pass the guard.
BlockValues ValuesOf(const servo::ParameterBlock& block);

}  // namespace torvane
