#pragma once
// What the module opened and closes at the interpreter's exit (atexit, once
// the threads that are no daemons have ended): every Line and Robot still
// open, whatever still refers to it. A daemon thread inside a play or a
// follow is stopped before its next frame and the ports are put back; a
// thread that comes back from the library afterwards must not take the GIL
// again (TakeGilBack, Line.h), and waits for the process to end instead.
//
// Threads: any, with the GIL held.
#include <memory>

#include <pybind11/pybind11.h>

namespace torvane::python {

// Registers the closing at exit; once, when the module is imported.
void CloseAtExit(pybind11::module_& module);

void Remember(const std::shared_ptr<void>& object, void (*close)(void* object));

// `object` (a torvane::Line, a torvane::Robot) is closed at exit unless gone by then.
template <class Closable>
void CloseAtExit(const std::shared_ptr<Closable>& object)
{
    Remember(object, [](void* open) { static_cast<Closable*>(open)->Close(); });
}

// Whether the exit closed everything, and this is not the thread that did it.
bool ClosedAtExitByAnotherThread();

}  // namespace torvane::python
