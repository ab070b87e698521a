#pragma once
// torvane.Servo: a torvane::Servo for scripts, with the Line it was found on.
// Every call of the C++ API runs with the GIL released; a failure raises
// (Errors.h).
#include <pybind11/pybind11.h>

#include "Line.h"

namespace torvane::python {

struct ServoHandle {
    LineHandle line;
    torvane::Servo servo;
};

void BindServo(pybind11::module_& module);

}  // namespace torvane::python
