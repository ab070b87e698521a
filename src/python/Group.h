#pragma once
// torvane.Group: several servos of one line at one rate, made by
// Line.group([3, 4]): free() (the teaching read) and move() (interpolated
// from the last target this line sent to each).
// Called with the GIL held; the line runs without it.
#include <pybind11/pybind11.h>

#include "Line.h"

namespace torvane::python {

// A torvane.Group: the group and the line it keeps alive.
struct GroupHandle {
    LineHandle line;
    torvane::Group group;
};

// After BindLine: group is added to torvane.Line.
void BindGroup(pybind11::module_& module);

}  // namespace torvane::python
