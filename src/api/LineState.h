#pragma once
// What a torvane::Line and every Servo found on it share: the opened line,
// until Close(). An operation takes its own reference to the opened line, so
// a Close() on another thread waits for no one and pulls no port from under
// a running exchange; the port closes when the last operation ends.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "servo/tasks/LineOpening.h"

namespace torvane {

struct LineState {
    std::string port;
    std::string device;
    std::optional<int> rate;  // where servos are looked for first; empty: every rate

    // The opened line for one operation; PortError once the line is closed.
    std::shared_ptr<servo::OpenedLine> Use() const;
    void Close();

    mutable std::mutex guard;  // of `opened`
    std::shared_ptr<servo::OpenedLine> opened;
};

}  // namespace torvane
