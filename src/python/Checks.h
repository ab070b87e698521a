#pragma once
// What the module takes from a caller in Python's style, checked before it
// goes to the C++ API: time-outs in seconds, port names and parameter
// keywords by their Python names. A value that does not fit raises
// InvalidValue, an unknown parameter name UnknownParameter, a value that is
// no whole number TypeError. Called with the GIL held.
#include <chrono>
#include <map>
#include <string>

#include <pybind11/pybind11.h>

#include "servo/ParameterTable.h"
#include "torvane/torvane.hpp"

namespace torvane::python {

// Seconds, 0.001..60, as whole milliseconds (rounded up).
std::chrono::milliseconds CheckedTimeout(double seconds);
// A frame's duration: seconds above 0, at most 3600, as whole milliseconds (at least 1).
std::chrono::milliseconds CheckedFrameDuration(double seconds);
// A port name or device path: not empty, no NUL byte.
const std::string& CheckedPortName(const std::string& name);

// "limit_high" and "limit-high" both name the row "limit-high".
const servo::Parameter& ParameterOfName(const std::string& name);
// The name Python uses: "limit_high".
std::string PythonName(const servo::Parameter& parameter);
// The Python name of a machine name the API gives ("limit-high").
std::string PythonName(const std::string& machineName);
// `values`' keywords by their machine names; the API checks their ranges.
torvane::Parameters ParametersOfKeywords(const pybind11::dict& values);

// A dict of servo ID to value ({3: 7500}), `name` naming it in a message. An
// ID or value that is no int is a TypeError, a bool too: True would mean servo
// 1, or position 1 (an end stop). One beyond any int is InvalidValue; the API
// checks the ranges.
std::map<int, int> ServoValuesOf(const pybind11::handle& values, const std::string& name);

}  // namespace torvane::python
