#pragma once
// torvane.Motion (frames of poses with durations, read from and saved to a
// motion file; Group.h adds record) and Line.play, which plays one on the
// line's servos.
// Called with the GIL held; play and record run the line without it, so
// another thread must not change the motion meanwhile.
#include <pybind11/pybind11.h>

namespace torvane::python {

// After BindLine: play is added to torvane.Line.
void BindMotion(pybind11::module_& module);

}  // namespace torvane::python
