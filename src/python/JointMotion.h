#pragma once
// torvane.JointMotion: frames of joint angles in degrees by joint name for
// the robot it names, read from and saved to a motion file; Robot.play plays
// one (Robot.h). Called with the GIL held.
#include <pybind11/pybind11.h>

#include "torvane/torvane.hpp"

namespace torvane::python {

// A frame as a dict: name, duration (seconds), positions_deg, speed, stretch, ease.
pybind11::dict FrameDict(const torvane::JointFrame& frame);

void BindJointMotion(pybind11::module_& module);

}  // namespace torvane::python
