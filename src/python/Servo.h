#pragma once
// torvane.Servo: one servo on an open line, by its ID and bit rate. Every
// method is one operation of the session (ServoSession.h) or one task over
// it, run with the GIL released; a failure raises (Errors.h).
#include <memory>

#include <pybind11/pybind11.h>

#include "Line.h"
#include "servo/session/ServoSession.h"

namespace torvane::python {

struct ServoHandle {
    std::shared_ptr<LineState> line;
    servo::ServoAddress address;
};

void BindServo(pybind11::module_& module);

}  // namespace torvane::python
