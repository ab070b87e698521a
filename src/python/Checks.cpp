#include "Checks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Errors.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::python {
namespace py = pybind11;

int CheckedId(int id)
{
    if (id < 0 || id > servo::kHighestId)
        RaiseInvalidValue("ID " + std::to_string(id) + " is outside 0.." + std::to_string(servo::kHighestId));
    return id;
}

int CheckedRate(int bitsPerSecond)
{
    if (!servo::RateIndexOf(bitsPerSecond))
        RaiseInvalidValue("rate " + std::to_string(bitsPerSecond) + ": a servo line runs at " +
                          servo::RatesText(std::nullopt));
    return bitsPerSecond;
}

std::chrono::milliseconds CheckedTimeout(double seconds)
{
    if (!(seconds >= 0.001 && seconds <= 60.0))
        RaiseInvalidValue("timeout " + py::str(py::float_(seconds)).cast<std::string>() +
                          " s is outside 0.001..60 seconds");
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0 - 1e-9)));
}

const std::string& CheckedPortName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        RaiseInvalidValue("a port is named like \"COM9\" or by a device path such as \"/dev/ttyUSB0\"");
    return name;
}

std::string PythonName(const servo::Parameter& parameter) { return servo::SnakeName(parameter); }

const servo::Parameter& ParameterOfName(const std::string& name)
{
    if (const servo::Parameter* parameter = servo::FindParameter(name))
        return *parameter;
    std::string names;
    for (const servo::Parameter& parameter : servo::kParameters)
        names += (names.empty() ? "" : ", ") + PythonName(parameter);
    throw ModuleError(ErrorKind::UnknownParameter,
                      "unknown parameter \"" + name + "\" (the parameters are " + names + "); nothing was sent",
                      "unknown-parameter");
}

servo::ParameterValues ValuesOfKeywords(const py::dict& values)
{
    servo::ParameterValues checked;
    for (const auto& [key, value] : values) {
        const servo::Parameter& parameter = ParameterOfName(py::str(key).cast<std::string>());
        if (!PyLong_Check(value.ptr()))
            throw py::type_error(PythonName(parameter) + " must be a whole number, not " +
                                 py::str(py::type::of(value).attr("__name__")).cast<std::string>());
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow != 0 || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            RaiseInvalidValue(std::string(parameter.name) + " " + py::str(value).cast<std::string>() +
                              " is out of range " + std::to_string(parameter.min) + ".." +
                              std::to_string(parameter.max) + "; nothing was sent");
        checked.Set(parameter, static_cast<int>(number));
    }
    if (const auto problem = servo::CheckWritable(checked))
        RaiseInvalidValue(*problem + "; nothing was sent");
    return checked;
}

}  // namespace torvane::python
