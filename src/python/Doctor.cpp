/*
 * Exposes the library's diagnosis to Python as the function doctor() and the read-only class
 * Finding. A call converts its arguments while it holds the GIL, runs the checks without it, then
 * takes it back and returns a list of findings. Text that may come from the system is escaped each
 * time Python reads it, while the C++ Finding keeps the raw bytes.
 */
#include "Doctor.h"

#include <optional>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Checks.h"
#include "Line.h"
#include "files/PrintableText.h"

namespace torvane::python {
namespace py = pybind11;
namespace {

using torvane::Finding;

py::object NoneIfEmpty(const std::string& text)
{
    // Empty text in the library means there is nothing to say, which Python callers can test for
    // as None.
    return text.empty() ? py::object(py::none()) : py::str(files::Printable(text));
}

// pybind11/stl.h turns None into an empty optional, and the filesystem header lets a directory be
// given as a str or a path object. An argument left out keeps the default that DiagnoseOptions
// carries.
std::vector<Finding> Doctor(const std::optional<std::string>& port,
                            const std::optional<std::filesystem::path>& portMapDirectory,
                            const std::optional<std::filesystem::path>& systemRoot)
{
    torvane::DiagnoseOptions options;
    // Tests for presence, not for content: port="" is not treated as None but goes to
    // CheckedPortName, which raises InvalidValue.
    if (port)
        options.port = CheckedPortName(*port);
    if (portMapDirectory)
        options.portMapDirectory = *portMapDirectory;
    if (systemRoot)
        options.systemRoot = *systemRoot;
    options.stop = PythonStop();
    // Other Python threads can run during the checks, so the lambda itself must not touch Python
    // objects; everything it needs was converted into `options` beforehand.
    const torvane::Diagnosis diagnosis = WithoutGil([&] { return torvane::Diagnose(options); });
    // Must come after the GIL is held again and before the return, so that Ctrl+C during the
    // checks reaches the caller as KeyboardInterrupt and not as a list of findings.
    RaiseIfInterrupted();
    return diagnosis.findings;
}

}  // namespace

void BindDoctor(py::module_& module)
{
    // Texts come from the system (device and process names): shown escaped.
    auto text = [](std::string Finding::*member) {
        // Captures the member pointer by value because the getter outlives this call of `text`; a
        // reference to the parameter would dangle.
        return [member](const Finding& finding) { return files::Printable(finding.*member); };
    };
    // No constructor is bound, so Python code receives findings from doctor() but cannot create
    // them.
    py::class_<Finding>(module, "Finding", "One check's verdict, as torvane.doctor() finds it.")
            .def_property_readonly("check", text(&Finding::check),
                                   "\"group\", \"lost_adapter\", \"port_busy\", \"port_map\", \"latency\", \"ports\",\n"
                                   "\"port\", \"low_latency\", \"echo\", \"scan\" or \"servos\".")
            .def_property_readonly(
                    "verdict", [](const Finding& finding) { return torvane::VerdictName(finding.verdict); },
                    "\"ok\", \"warning\" or \"problem\".")
            .def_property_readonly("found", text(&Finding::found), "What was found, for a person.")
            .def_property_readonly(
                    "fix", [](const Finding& finding) { return NoneIfEmpty(finding.fix); },
                    "The step or shell command that fixes it; None when there is nothing to do.")
            .def_property_readonly(
                    "port", [](const Finding& finding) { return NoneIfEmpty(finding.port); },
                    "The port it is about (\"COM9\"), or None.")
            .def_readonly("rate", &Finding::rate, "echo: the rate checked; else None.")
            .def_readonly("round_trip_median_ms", &Finding::roundTripMedianMs,
                          "echo: the median round trip of the ID reads, in ms; else None.")
            .def_readonly("round_trip_worst_ms", &Finding::roundTripWorstMs,
                          "echo: the worst round trip of the ID reads, in ms; else None.")
            .def_readonly("scan_seconds", &Finding::scanSeconds,
                          "scan: what a scan of every ID at every rate takes on this adapter; else None.")
            .def_property_readonly(
                    "servos",
                    [](const Finding& finding) {
                        // Builds a new list at each access, so changing it in Python leaves the
                        // finding as it was.
                        py::list servos;
                        for (const torvane::ServoAddress& servo : finding.servos)
                            servos.append(py::make_tuple(servo.id, servo.rate));
                        return servos;
                    },
                    "servos: the (id, rate) of every servo the scan found; else empty.")
            .def("__repr__", [](const Finding& finding) {
                // Escapes the assembled string as a whole, so the check name and the found text
                // are both covered. A warning from the latency check starts with "<torvane.Finding
                // warning latency: ".
                return files::Printable("<torvane.Finding " + std::string(torvane::VerdictName(finding.verdict)) + " " +
                                        finding.check + ": " + finding.found + ">");
            });
    // The port may be given by position; the two directories after kw_only must be named.
    module.def("doctor", &Doctor, py::arg("port") = py::none(), py::kw_only(),
               py::arg("port_map_directory") = py::none(), py::arg("system_root") = py::none(),
               R"(What stands between this machine and the first servo found, as `torvane doctor`
checks it; returns a list of Finding, the machine's checks first.

port                also check this port's line ("COM9" or a device path): the echo
                    at each rate, the adapter's latency, what a scan costs, the
                    servos on it; only reads are sent. None: the machine and every
                    port present, none opened.
port_map_directory  where the COM<n> links are (default $XDG_RUNTIME_DIR/torvane/ports).
system_root         where /sys, /proc and /etc are read (default "/"), for tests.

A finding says ok, warning or problem, what was found and what fixes it; any
problem is the reason a scan finds nothing. Ctrl+C ends the line's checks
between two probes (KeyboardInterrupt). No Line of this program may hold the
port meanwhile.)");
}

}  // namespace torvane::python
