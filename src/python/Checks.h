#pragma once
// What the module takes from a caller in Python's style, checked before it
// goes to the C++ library: time-outs in seconds, port names, parameter
// keywords by their Python names, dicts of servo values. A value that does
// not fit raises InvalidValue, an unknown parameter name UnknownParameter
// (the library's check), a value that is no whole number TypeError. Called
// with the GIL held.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "torvane/torvane.hpp"

namespace torvane::python {

// Seconds, 0.001..60, as whole milliseconds (rounded up).
std::chrono::milliseconds CheckedTimeout(double seconds);
// A frame's duration: seconds above 0, at most 3600, as whole milliseconds (at least 1).
std::chrono::milliseconds CheckedFrameDuration(double seconds);
// A port name or device path: not empty, no NUL byte.
const std::string& CheckedPortName(const std::string& name);

// The name Python uses for a machine name: "limit_high" for "limit-high".
std::string PythonName(const std::string& machineName);
// `values`' keywords by their machine names; the library checks their ranges.
torvane::ParameterValues ParametersOfKeywords(const pybind11::dict& values);

// A dict of servo ID to value ({3: 7500}), `name` naming it in a message. An
// ID or value that is no int is a TypeError, a bool too: True would mean servo
// 1, or position 1 (an end stop). One beyond any int is InvalidValue; the
// library checks the ranges.
std::map<int, int> ServoValuesOf(const pybind11::handle& values, const std::string& name);

// A dict of joint name to angle ({"left_knee": -30}), `name` naming it in a
// message: a name that is no str, or an angle that is no int or float (a
// bool too), is a TypeError; the library checks the names and angles.
torvane::JointAngles JointAnglesOf(const pybind11::handle& values, const std::string& name);
// A dict of joint name to a whole value ({"left_knee": 60}), as ServoValuesOf.
std::map<std::string, int> JointValuesOf(const pybind11::handle& values, const std::string& name);
// None for every joint, else a list or tuple of joint names.
std::vector<std::string> JointNamesOf(const pybind11::handle& joints);

// Raises InvalidValue (status "invalid-value") with `problem`.
[[noreturn]] void ThrowInvalidValue(const std::string& problem);

}  // namespace torvane::python
