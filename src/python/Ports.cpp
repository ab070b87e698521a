/*
 * Lists the machine's serial ports for Python. Ports runs the library's survey with the GIL
 * released, turns a reported problem into a Python warning and returns the rows; BindPorts
 * registers the row class and that function. Text that comes from the system passes through
 * files::Printable on its way to Python, in the properties, the repr and the warning alike.
 */
#include "Ports.h"

#include <optional>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Line.h"
#include "files/PrintableText.h"

namespace torvane::python {
namespace py = pybind11;
namespace {

// A directory that is not given is passed on as an empty path. A problem does not stop the
// listing: the ports found are still returned beside the warning.
std::vector<torvane::PortInfo> Ports(const std::optional<std::filesystem::path>& portMapDirectory)
{
    std::string problem;
    // The survey writes problem while the GIL is released; it is a plain C++ string, read again
    // only after the call has ended.
    std::vector<torvane::PortInfo> ports =
            WithoutGil([&] { return torvane::Ports(portMapDirectory.value_or(""), problem); });
    // PyErr_WarnEx returns nonzero when the script's warning filter turns warnings into errors.
    // The Python exception is then already set, and error_already_set carries it through the C++
    // code; the ports found are dropped.
    if (!problem.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, files::Printable(problem).c_str(), 2) != 0)
        throw py::error_already_set();
    return ports;
}

}  // namespace

// The rows are read-only in Python.
void BindPorts(py::module_& module)
{
    // Every text is shown as torvane ports shows it: a process or device name
    // that is no UTF-8, or holds escape sequences, reads as escapes.
    auto text = [](std::string torvane::PortInfo::*member) {
        // The inner lambda copies the member pointer, since the getter lives on in the class long
        // after text and its argument are gone.
        return [member](const torvane::PortInfo& port) { return files::Printable(port.*member); };
    };
    // Properties with a fixed set of words use the library's name functions instead of text, as
    // these words need no escaping.
    py::class_<torvane::PortInfo>(module, "Port", "A serial port as torvane.ports() finds it.")
            .def_property_readonly("name", text(&torvane::PortInfo::name), "The name to open it by: \"COM9\".")
            .def_property_readonly("device", text(&torvane::PortInfo::device),
                                   "The device the name leads to (\"/dev/ttyUSB0\"); empty when it is missing.")
            .def_property_readonly("link", text(&torvane::PortInfo::link),
                                   "The port-map link it was found through, or empty.")
            .def_property_readonly(
                    "kind", [](const torvane::PortInfo& port) { return torvane::PortKindName(port.kind); },
                    "\"usb\", \"pty\", \"uart\" or \"other\".")
            .def_property_readonly("description", text(&torvane::PortInfo::description),
                                   "What it is: \"USB adapter 0403:6001 ...\", \"pseudo-terminal\", ...")
            .def_property_readonly(
                    "access", [](const torvane::PortInfo& port) { return torvane::PortAccessName(port.access); },
                    "\"usable\", \"not-permitted\", \"busy\", \"missing\" or \"not-serial\".")
            .def_property_readonly("problem", text(&torvane::PortInfo::problem),
                                   "Why it cannot be opened, with the remedy; empty when it can.")
            .def_property_readonly("serial_number", text(&torvane::PortInfo::serialNumber),
                                   "A USB adapter's serial number, where it reports one; else empty.")
            .def_property_readonly("stable_name", text(&torvane::PortInfo::stableName),
                                   "udev's /dev/serial/by-id name of a USB adapter, which opens the same\n"
                                   "adapter whatever socket it is in; else empty.")
            .def_readonly("rates", &torvane::PortInfo::rates,
                          "The servo rates a built-in UART's clock can make, e.g. [115200]; None where\n"
                          "no clock is shown (a USB adapter's driver tells only when the port is opened).")
            .def("__repr__", [](const torvane::PortInfo& port) {
                // A port whose device is missing shows its link instead. A port COM9 on
                // /dev/ttyUSB0 that can be opened reads "<torvane.Port COM9 /dev/ttyUSB0 usable>".
                // The raw fields are joined first and escaped once as a whole; using the escaped
                // properties here would escape them twice.
                return files::Printable("<torvane.Port " + port.name + " " +
                                        (port.device.empty() ? port.link : port.device) + " " +
                                        torvane::PortAccessName(port.access) + ">");
            });
    // The default None arrives in Ports as an empty optional.
    module.def("ports", &Ports, py::arg("port_map_directory") = py::none(),
               R"(The machine's serial ports, by ascending number, found without opening any.

Real serial devices get their COM<n> name by a fixed rule; the links of the
port-map directory (default $XDG_RUNTIME_DIR/torvane/ports) add their own. Warns
(RuntimeWarning) when that directory exists but is not used, because another user
could change it.)");
}

}  // namespace torvane::python
