#pragma once
// torvane.doctor(): the checks of the machine and, with a port, of its line,
// as the torvane doctor command makes them (torvane::Diagnose), each a
// torvane.Finding. The checks run without the GIL; Ctrl+C ends the line's
// checks between two probes (KeyboardInterrupt).
#include <pybind11/pybind11.h>

namespace torvane::python {

void BindDoctor(pybind11::module_& module);

}  // namespace torvane::python
