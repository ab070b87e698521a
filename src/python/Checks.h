#pragma once
// What the module takes from a caller, checked before anything is sent: IDs,
// rates, time-outs, port names and parameter values by their Python names.
// A value that does not fit raises InvalidValue, an unknown parameter name
// UnknownParameter (Errors.h), a value that is no whole number TypeError.
// Called with the GIL held.
#include <chrono>
#include <string>

#include <pybind11/pybind11.h>

#include "servo/ParameterTable.h"

namespace torvane::python {

int CheckedId(int id);
int CheckedRate(int bitsPerSecond);
// Seconds, 0.001..60, as whole milliseconds (rounded up).
std::chrono::milliseconds CheckedTimeout(double seconds);
// A port name or device path: not empty, no NUL byte.
const std::string& CheckedPortName(const std::string& name);

// "limit_high" and "limit-high" both name the row "limit-high".
const servo::Parameter& ParameterOfName(const std::string& name);
// The name Python uses: "limit_high".
std::string PythonName(const servo::Parameter& parameter);
// `values`' keywords as parameter values, each range-checked; InvalidValue
// names the first that cannot be written.
servo::ParameterValues ValuesOfKeywords(const pybind11::dict& values);

}  // namespace torvane::python
