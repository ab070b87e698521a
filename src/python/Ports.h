#pragma once
// torvane.ports(): the machine's serial ports, found without opening any
// (PortSurvey.h), each with what it is and why it cannot be opened.
#include <pybind11/pybind11.h>

namespace torvane::python {

void BindPorts(pybind11::module_& module);

}  // namespace torvane::python
