#pragma once
// What a command runs with: the common options as parsed, its output, and
// the line or the robot, once it opens one. The line stays open until the
// program ends, so a failure can name the device behind it (Failure.h).
// Threads: the main thread only.
#include <optional>

#include "CommonOptions.h"
#include "Output.h"
#include "torvane/Line.hpp"
#include "torvane/Robot.hpp"

namespace torvane::cli {

class Context {
public:
    explicit Context(const CommonOptions& common) : common_(common), output_(common.json) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const CommonOptions& common() const { return common_; }
    Output& output() { return output_; }

    // --timeout, --dir, and Ctrl+C (Interruption.h) as the stop request.
    torvane::LineOptions LineOptions() const;
    // The port of --port (or $TORVANE_PORT), else the only port there is,
    // opened on the first call. A torvane::PortError when it cannot be
    // opened (none, several, busy, ...).
    torvane::Line& OpenLine();
    // The servo of --id and --rate on the line (OpenLine), as
    // torvane::Line::ServoAt and AnsweringServo find it. StoppedBySignal when
    // Ctrl+C came while it was looked for: nothing is sent after it.
    torvane::Servo FindServo();
    torvane::Servo FindAnsweringServo();
    // StoppedBySignal when Ctrl+C has come: what a command asks before it writes.
    static void StopIfInterrupted();
    // The robot of `file`, its lines on the ports of --line NAME=PORT, opened
    // on the first call (the file is read whole first: a FileError naming
    // its line and field, nothing sent). Ctrl+C is its stop request.
    torvane::Robot& OpenRobot(const std::string& file);
    // The line opened, or nullptr.
    const torvane::Line* line() const { return line_ ? &*line_ : nullptr; }

private:
    const CommonOptions& common_;
    Output output_;
    std::optional<torvane::Line> line_;
    std::optional<torvane::Robot> robot_;
};

}  // namespace torvane::cli
