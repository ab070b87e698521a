#pragma once
// torvane.Robot: a torvane::Robot for scripts (joints by name on one or more
// lines, calibration, motions by joint names, the control loop), closed at
// the interpreter's exit like lines (ClosedAtExit.h). Every call that may
// wait on the lines runs with the GIL released; the robot's stop request is
// Ctrl+C (PythonStop, Line.h). Called with the GIL held.
#include <pybind11/pybind11.h>

namespace torvane::python {

// After BindJointMotion: Robot.play takes a JointMotion.
void BindRobot(pybind11::module_& module);

}  // namespace torvane::python
