#pragma once
// What a torvane::Line and every Servo found on it share: the opened line,
// until Close(). An operation takes its own reference to the opened line, so
// a Close() on another thread waits for no one and pulls no port from under
// a running exchange; the port closes when the last operation ends.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api/Failures.h"
#include "servo/tasks/LineOpening.h"
#include "servo/tasks/ServoSearch.h"
#include "torvane/torvane.hpp"

namespace torvane {

struct LineState {
    std::string port;
    std::string device;
    std::optional<int> rate;  // where servos are looked for first; empty: every rate
    api::Wording words;
    servo::StopRequest stop;  // LineOptions::stop

    // Throws Stopped when the stop request ended a call.
    void ThrowIfStopped(bool stopped) const;
    // Servo ID -> the last target a move, a glide or a play sent it; a
    // glide starts there. Forgotten when the servo is let go.
    std::map<int, int> LastTargets() const;
    void NoteTargets(const std::map<int, int>& sent);
    void ForgetTargets(const std::vector<int>& ids);

    // The opened line for one operation; PortError once the line is closed.
    std::shared_ptr<servo::OpenedLine> Use() const;
    void Close();

    mutable std::mutex guard;  // of `opened` and `lastTargets`
    std::shared_ptr<servo::OpenedLine> opened;
    std::map<int, int> lastTargets;
};

// A block read as the API shows it: every parameter by machine name, and
// whether its check words pass the guard.
BlockValues ValuesOf(const servo::ParameterBlock& block);

}  // namespace torvane
