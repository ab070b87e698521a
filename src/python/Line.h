#pragma once
// torvane.Line: a torvane::Line for scripts, shared by the Python object and
// every Servo and Group found on it, so a servo keeps its line alive.
//
// Threads: the Python objects are touched with the GIL held; every call of
// the C++ API that may wait on the line runs without it (WithoutGil), and the
// line's stop request (PythonStop) lets Ctrl+C end a scan or search between
// two frames.
#include <functional>
#include <memory>

#include <pybind11/pybind11.h>

#include "torvane/torvane.hpp"

namespace torvane::python {

using LineHandle = std::shared_ptr<torvane::Line>;

// Runs `work` with the GIL released: other Python threads run meanwhile.
template <class Work>
auto WithoutGil(Work work) -> decltype(work())
{
    pybind11::gil_scoped_release released;
    return work();
}

// The stop request of every line the module opens: takes the GIL and runs
// Python's pending signal handlers; true once one raised (KeyboardInterrupt,
// left pending for the caller to raise).
std::function<bool()> PythonStop();

// Raises the exception a signal handler left pending during a call that ran
// without the GIL. Called with the GIL held.
void RaiseIfInterrupted();

void BindLine(pybind11::module_& module);

}  // namespace torvane::python
