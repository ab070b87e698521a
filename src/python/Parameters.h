#pragma once
// torvane.parameters(): the library's parameter table (torvane::Parameters()),
// each row a torvane.Parameter by the name Python uses ("limit_high").
#include <pybind11/pybind11.h>

namespace torvane::python {

void BindParameters(pybind11::module_& module);

}  // namespace torvane::python
