#pragma once
// torvane.Group: several servos of one line at one rate, made by
// Line.group([3, 4]): free() (the teaching read) and move() (interpolated
// from the last target this line sent to each); and Motion.record, which
// adds a group's pose taught by hand to a motion.
// Called with the GIL held; the line runs without it.
#include <pybind11/pybind11.h>

namespace torvane::python {

// After BindLine and BindMotion: group is added to torvane.Line, record to
// torvane.Motion.
void BindGroup(pybind11::module_& module);

}  // namespace torvane::python
