#pragma once
// torvane.Line: one servo line opened by port name (or the only port
// present), in the fast style of the command line, and what every operation
// on it shares.
//
// A LineState is shared by the Line object and every Servo found on it, so a
// servo keeps its line alive. close() lets go of the opened line; an
// operation still running on another thread keeps it until it ends (each
// takes its own reference before it lets go of the GIL), so closing never
// pulls a port from under an exchange.
// Threads: the Python objects are touched with the GIL held; the line itself
// is run without it, one exchange at a time (the session sees to that).
// Time-outs: the line's rules (WaitRules.h): derived from the wire time, or
// the fixed `timeout` given when the line was opened.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "servo/tasks/LineOpening.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::python {

struct LineState {
    std::shared_ptr<servo::OpenedLine> opened;  // empty once closed
    std::string port;
    std::string device;
    std::optional<int> rate;  // where servos are looked for first; empty: every rate
    std::map<int, int> lastTargets;  // servo ID -> the last target a group move or a play sent it

    // The opened line for one operation; PortError once the line is closed.
    std::shared_ptr<servo::OpenedLine> Use() const;
};

// Runs `work` with the GIL released: other Python threads run meanwhile.
template <class Work>
auto WithoutGil(Work work) -> decltype(work())
{
    pybind11::gil_scoped_release released;
    return work();
}

// Ctrl+C for work that runs without the GIL: Request() asks Python for a
// pending signal between two frames (the search then stops there);
// RaiseIfStopped(), with the GIL held again, raises what the signal's
// handler raised (KeyboardInterrupt).
class PythonSignals {
public:
    servo::StopRequest Request();
    void RaiseIfStopped() const;

private:
    bool stopped_ = false;
};

void BindLine(pybind11::module_& module);

}  // namespace torvane::python
