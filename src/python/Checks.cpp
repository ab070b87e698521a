/*
 * Turns loosely typed Python arguments into the C++ values the library takes, or throws before any
 * are handed on. The dict converters share one pattern: check the container, then each key and
 * value, and collect the results in a fresh map, so a bad entry yields an exception and no partial
 * result. Type faults become Python's TypeError, naming the argument and the type received; values
 * that do not fit go through ThrowInvalidValue. The number checks here mostly guard the width of a
 * C++ int and leave narrower ranges to the library. All of it works on live Python objects, so the
 * caller must hold the GIL.
 */
#include "Checks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvane::python {
namespace py = pybind11;
namespace {

std::string TypeName(const py::handle& value)
{
    return py::str(py::type::of(value).attr("__name__")).cast<std::string>();
}

// `value` as an int: an int and not a bool, within int's range.
int IdOrValue(const py::handle& value, const std::string& what)
{
    // PyLong_Check alone would let True and False through, because Python's bool is a subclass of
    // int.
    if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::type_error(what + " must be an int, not " + TypeName(value) + " " +
                             py::repr(value).cast<std::string>());
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // When the number does not even fit a long long, the call returns -1, which lies within int's
    // range, so overflow has to be tested as well. The message prints the Python object, since
    // `number` is then meaningless.
    if (overflow != 0 || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        ThrowInvalidValue(what + " " + py::str(value).cast<std::string>() + " is far out of range");
    return static_cast<int>(number);
}

}  // namespace

std::chrono::milliseconds CheckedTimeout(double seconds)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is rejected
    // too.
    if (!(seconds >= 0.001 && seconds <= 60.0))
        ThrowInvalidValue("timeout " + py::str(py::float_(seconds)).cast<std::string>() +
                          " s is outside 0.001..60 seconds");
    // Rounding up keeps the wait from being shorter than asked: 0.0011 s is 1.1 and becomes 2 ms.
    // The tiny subtraction absorbs floating-point noise, so a product of 70.00000000000001 stays
    // 70 instead of becoming 71.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0 - 1e-9)));
}

std::chrono::milliseconds CheckedFrameDuration(double seconds)
{
    // NaN would pass both comparisons, so isfinite has to catch it.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 3600)
        ThrowInvalidValue("duration " + std::to_string(seconds) + " s: above 0, at most 3600");
    // Rounds to the nearest millisecond, unlike CheckedTimeout: 0.0166 s gives 17. A duration such
    // as 0.0004 s would round to 0, which the lower bound lifts to 1.
    return std::chrono::milliseconds(std::max(1L, std::lround(seconds * 1000)));
}

// Returns its own argument by reference, so the result lives only as long as the string passed in.
const std::string& CheckedPortName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        ThrowInvalidValue("a port is named like \"COM9\" or by a device path such as \"/dev/ttyUSB0\"");
    return name;
}

std::string PythonName(const std::string& machineName)
{
    std::string name = machineName;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

torvane::ParameterValues ParametersOfKeywords(const py::dict& values)
{
    torvane::ParameterValues checked;
    for (const auto& [key, value] : values) {
        const torvane::ParameterInfo& parameter = torvane::ParameterNamed(py::str(key).cast<std::string>());
        // A bool is accepted here, unlike in IdOrValue, and is stored as 0 or 1.
        if (!PyLong_Check(value.ptr()))
            throw py::type_error(PythonName(parameter.name) + " must be a whole number, not " + TypeName(value));
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow != 0 || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            ThrowInvalidValue(parameter.name + " " + py::str(value).cast<std::string>() + " is out of range " +
                              std::to_string(parameter.min) + ".." + std::to_string(parameter.max) +
                              "; nothing was sent");
        // Keyed by the name from the parameter table, not by the caller's spelling.
        checked[parameter.name] = static_cast<int>(number);
    }
    return checked;
}

std::map<int, int> ServoValuesOf(const py::handle& values, const std::string& name)
{
    if (!PyDict_Check(values.ptr()))
        throw py::type_error(name + " must be a dict of servo ID to value, like {3: 7500}, not " + TypeName(values));
    std::map<int, int> checked;
    for (const auto& [key, value] : values.cast<py::dict>()) {
        // The ID is checked first because the message about its value quotes it, as in "name[3]".
        const int id = IdOrValue(key, name + ": a servo ID");
        checked[id] = IdOrValue(value, name + "[" + std::to_string(id) + "]");
    }
    return checked;
}

namespace {

std::string JointOf(const py::handle& key, const std::string& name)
{
    if (!PyUnicode_Check(key.ptr()))
        throw py::type_error(name + ": a joint is named by a str, not " + TypeName(key) + " " +
                             py::repr(key).cast<std::string>());
    return key.cast<std::string>();
}

py::dict JointDict(const py::handle& values, const std::string& name, const char* example)
{
    if (!PyDict_Check(values.ptr()))
        throw py::type_error(name + " must be a dict of joint name to value, like " + example + ", not " +
                             TypeName(values));
    return values.cast<py::dict>();
}

}  // namespace

torvane::JointAngles JointAnglesOf(const py::handle& values, const std::string& name)
{
    torvane::JointAngles angles;
    for (const auto& [key, value] : JointDict(values, name, "{\"left_knee\": -30}")) {
        const std::string joint = JointOf(key, name);
        // The bool test comes first because True would otherwise count as the int 1.
        if (PyBool_Check(value.ptr()) || !(PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr())))
            throw py::type_error(name + "[" + py::repr(key).cast<std::string>() +
                                 "] must be an angle (int or float), not " + TypeName(value) + " " +
                                 py::repr(value).cast<std::string>());
        angles[joint] = value.cast<double>();
    }
    return angles;
}

std::map<std::string, int> JointValuesOf(const py::handle& values, const std::string& name)
{
    std::map<std::string, int> checked;
    for (const auto& [key, value] : JointDict(values, name, "{\"left_knee\": 60}")) {
        const std::string joint = JointOf(key, name);
        checked[joint] = IdOrValue(value, name + "[" + py::repr(key).cast<std::string>() + "]");
    }
    return checked;
}

std::vector<std::string> JointNamesOf(const py::handle& joints)
{
    std::vector<std::string> names;
    if (joints.is_none())
        return names;
    // A str is iterable as well; without this check "left_knee" would be taken apart into single
    // letters.
    if (!PyList_Check(joints.ptr()) && !PyTuple_Check(joints.ptr()))
        throw py::type_error("joints must be a list of joint names, like [\"left_knee\"], not " + TypeName(joints));
    for (const py::handle joint : joints)
        names.push_back(JointOf(joint, "joints"));
    return names;
}

void ThrowInvalidValue(const std::string& problem)
{
    // Reaches Python as its InvalidValue class through the translator that RegisterErrors
    // installs.
    throw torvane::InvalidValue(
            {.kind = torvane::ErrorKind::InvalidValue, .status = "invalid-value", .problem = problem});
}

}  // namespace torvane::python
