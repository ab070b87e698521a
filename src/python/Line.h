#pragma once
// torvane.Line: a torvane::Line for scripts, shared by the Python object and
// every Servo and Group found on it, so a servo keeps its line alive.
//
// Threads: the Python objects are touched with the GIL held; every call of
// the C++ API that may wait on the line runs without it (WithoutGil), and the
// line's stop request (PythonStop) lets Ctrl+C end a scan or search between
// two frames.
//
// At the interpreter's exit every line the module opened and that is still
// open is closed (ClosedAtExit.h).
#include <cxxabi.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <pybind11/pybind11.h>

#include "torvane/torvane.hpp"

namespace torvane::python {

using LineHandle = std::shared_ptr<torvane::Line>;

// Takes the GIL back after WithoutGil. While the interpreter ends, taking it
// ends the thread (pthread_exit), so it is never called from a destructor:
// that unwinding must meet no noexcept frame. A thread that comes back after
// the module closed its lines at exit (a daemon thread) waits here for the
// process to end instead.
void TakeGilBack(PyThreadState* saved);

// Runs `work` with the GIL released: other Python threads run meanwhile.
template <class Work>
auto WithoutGil(Work work) -> decltype(work())
{
    using Result = decltype(work());
    PyThreadState* const saved = PyEval_SaveThread();
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<Result>)
            work();
        else
            result.emplace(work());
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    TakeGilBack(saved);
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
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
