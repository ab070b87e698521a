/*
 * Shows the library's parameter table to Python as read-only Parameter rows. BindParameters
 * registers the row class first and then the function that returns the rows, so the function's
 * signature can name the class.
 */
#include "Parameters.h"

#include <pybind11/stl.h>

#include "Checks.h"

namespace torvane::python {
namespace py = pybind11;

// The properties are getters without setters. The name goes through PythonName both here and in
// the repr, so the two agree.
void BindParameters(py::module_& module)
{
    using torvane::ParameterInfo;
    py::class_<ParameterInfo>(module, "Parameter", "A row of the parameter table, as torvane.parameters() lists it.")
            .def_property_readonly(
                    "name", [](const ParameterInfo& row) { return PythonName(row.name); },
                    "The name get() and set() take: \"limit_high\" (\"limit-high\" is taken too).")
            .def_readonly("label", &ParameterInfo::label, "As a person reads it: \"Forward limiter\".")
            .def_readonly("min", &ParameterInfo::min, "The least value a write may carry.")
            .def_readonly("max", &ParameterInfo::max, "The greatest value a write may carry.")
            .def_property_readonly(
                    "unit",
                    [](const ParameterInfo& row) {
                        // An empty unit becomes None, which a script can tell from a real unit
                        // with a plain test.
                        return row.unit.empty() ? py::object(py::none()) : py::str(row.unit);
                    },
                    "\"servo units\" for a position, None for a plain number.")
            .def_readonly("writable", &ParameterInfo::writable,
                          "False for a value the servo only reports (\"version\").")
            .def("__repr__", [](const ParameterInfo& row) {
                // For a writable row named punch with range 0 to 10 this gives "<torvane.Parameter
                // punch 0..10>"; a row that cannot be written has " read only" before the bracket.
                return "<torvane.Parameter " + PythonName(row.name) + " " + std::to_string(row.min) + ".." +
                       std::to_string(row.max) + (row.writable ? "" : " read only") + ">";
            });
    // pybind11/stl.h builds a new Python list at each call, so sorting or cutting that list leaves
    // the library's table alone.
    module.def(
            "parameters", [] { return torvane::Parameters(); },
            R"(The servo's parameters, in the order of the parameter table (the order an .SVB
file keeps): each a Parameter with its name, label, range (min, max), unit and
whether it can be written. Servo.get() and Servo.set() take these names.)");
}

}  // namespace torvane::python
