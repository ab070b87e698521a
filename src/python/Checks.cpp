/*
 * Turns Python arguments into the values the C++ API takes, and raises before an unfit one gets
 * that far. Time-outs and port names are tested on their own; parameter names go through one
 * lookup in the parameter table, on which the keyword conversion builds.
 */
#include "Checks.h"

#include <cmath>
#include <limits>

#include "api/Failures.h"

namespace torvane::python {
namespace py = pybind11;

std::chrono::milliseconds CheckedTimeout(double seconds)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(seconds >= 0.001 && seconds <= 60.0))
        api::ThrowInvalidValue("timeout " + py::str(py::float_(seconds)).cast<std::string>() +
                               " s is outside 0.001..60 seconds");
    // Taking off 1e-9 keeps floating-point noise just above a whole millisecond from adding
    // another one: 0.0015 s gives 1.5 and so 2 ms, while 0.001 s stays 1 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0 - 1e-9)));
}

const std::string& CheckedPortName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        api::ThrowInvalidValue("a port is named like \"COM9\" or by a device path such as \"/dev/ttyUSB0\"");
    return name;
}

std::string PythonName(const servo::Parameter& parameter) { return servo::SnakeName(parameter); }

std::string PythonName(const std::string& machineName)
{
    const servo::Parameter* parameter = servo::FindParameter(machineName);
    // A name the table lacks comes back unchanged instead of raising.
    return parameter ? PythonName(*parameter) : machineName;
}

const servo::Parameter& ParameterOfName(const std::string& name)
{
    if (const servo::Parameter* parameter = servo::FindParameter(name))
        return *parameter;
    std::string names;
    for (const servo::Parameter& parameter : servo::kParameters)
        names += (names.empty() ? "" : ", ") + PythonName(parameter);
    throw UnknownParameter(torvane::ErrorKind::UnknownParameter,
                           "unknown parameter \"" + name + "\" (the parameters are " + names + "); nothing was sent",
                           "unknown-parameter");
}

torvane::Parameters ParametersOfKeywords(const py::dict& values)
{
    torvane::Parameters checked;
    for (const auto& [key, value] : values) {
        const servo::Parameter& parameter = ParameterOfName(py::str(key).cast<std::string>());
        if (!PyLong_Check(value.ptr()))
            throw py::type_error(PythonName(parameter) + " must be a whole number, not " +
                                 py::str(py::type::of(value).attr("__name__")).cast<std::string>());
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        // An integer too big for long long sets overflow and no Python exception. The int limits
        // matter because the cast below would otherwise alter the number.
        if (overflow != 0 || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            api::ThrowInvalidValue(std::string(parameter.name) + " " + py::str(value).cast<std::string>() +
                                   " is out of range " + std::to_string(parameter.min) + ".." +
                                   std::to_string(parameter.max) + "; nothing was sent");
        // Keys are machine names, so "limit_high" and "limit-high" in one dict share an entry and
        // the later one wins.
        checked[std::string(parameter.name)] = static_cast<int>(number);
    }
    return checked;
}

}  // namespace torvane::python
