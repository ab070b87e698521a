/*
 * Opens servo lines for scripts, finds the servos on them and closes them again, and holds the GIL
 * and Ctrl+C helpers that the other bindings use. A call checks its Python arguments with the GIL
 * held, releases it while the line works, and takes it back through TakeGilBack before any Python
 * object is touched. Meanwhile the line can ask PythonStop whether to give up; the exception that
 * a signal handler raised stays pending until it is raised in the caller. Servo handles share
 * ownership of the line they were found on.
 */
#include "Line.h"

#include <chrono>
#include <thread>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Checks.h"
#include "ClosedAtExit.h"
#include "Servo.h"
#include "files/PrintableText.h"

namespace torvane::python {
namespace py = pybind11;
namespace {

// Builds the options, opens the port and signs the line up for closing at exit. The timeout and
// the port name are checked before the port is touched.
LineHandle Open(const std::optional<std::string>& port, std::optional<int> rate,
                const std::optional<std::filesystem::path>& portMapDirectory, std::optional<double> timeout)
{
    torvane::LineOptions options;
    options.rate = rate;
    // Without a timeout the default in LineOptions stands, as it does for the directory below.
    if (timeout)
        options.timeout = CheckedTimeout(*timeout);
    if (portMapDirectory)
        options.portMapDirectory = *portMapDirectory;
    options.stop = PythonStop();
    const std::string name = port ? CheckedPortName(*port) : std::string();
    // Opening may wait, so the GIL is released. options is moved from here and must not be used
    // afterwards.
    LineHandle line = WithoutGil([&] { return std::make_shared<torvane::Line>(name, std::move(options)); });
    // Reached only when the port has opened: a failed open throws above and leaves nothing to
    // close.
    CloseAtExit(line);
    return line;
}

void Close(torvane::Line& line)
{
    // The GIL must be released here: closing waits for a play or exchange on another thread, and
    // that thread needs the GIL to answer its stop request. Holding it could leave both waiting
    // for good.
    WithoutGil([&] { line.Close(); });
}

// A range of IDs with step 1 within 0..31, as the scan takes it.
std::vector<int> IdsToScan(const py::object& ids)
{
    // Only a real range passes; a list such as [3, 4] is a TypeError.
    if (!py::isinstance(ids, py::module_::import("builtins").attr("range")))
        throw py::type_error("ids must be a range of IDs, e.g. range(32) or range(5, 6)");
    const long long start = ids.attr("start").cast<long long>();
    const long long stop = ids.attr("stop").cast<long long>();
    const long long step = ids.attr("step").cast<long long>();
    // stop is exclusive, so 32 is the highest one taken. range(5, 5) is refused as empty and
    // range(0, 10, 2) for its step. After this check the loop below runs at most 32 times and each
    // ID fits an int.
    if (step != 1 || start >= stop || start < 0 || stop > torvane::kHighestId + 1)
        ThrowInvalidValue("ids " + py::repr(ids).cast<std::string>() +
                          ": give a range of IDs within 0..31 with step 1, e.g. range(32)");
    std::vector<int> scanned;
    for (long long id = start; id < stop; ++id)
        scanned.push_back(static_cast<int>(id));
    return scanned;
}

// What a scan skipped or could not read, told without ending it.
void WarnOfScan(const std::string& message)
{
    // A nonzero return means the script's warning filter turned the warning into an exception. It
    // is raised here, and the servos the scan found are then not returned.
    if (PyErr_WarnEx(PyExc_RuntimeWarning, files::Printable(message).c_str(), 2) != 0)
        throw py::error_already_set();
}

std::vector<ServoHandle> Scan(const LineHandle& line, const py::object& ids,
                              const std::optional<std::vector<int>>& rates)
{
    torvane::ScanOptions options;
    options.ids = IdsToScan(ids);
    // An empty list is refused because None is passed on below as an empty vector, which stands
    // for the default rates; [] would otherwise scan those.
    if (rates && rates->empty())
        ThrowInvalidValue("give at least one rate to scan");
    options.rates = rates.value_or(std::vector<int>{});
    // The result is a plain C++ value, so the warnings and handles can wait until the GIL is held
    // again.
    const torvane::ScanResult result = WithoutGil([&] { return line->Scan(options); });
    for (const std::string& warning : result.warnings)
        WarnOfScan(warning);
    std::vector<ServoHandle> servos;
    // ID and rate are both known, so ServoAt sends nothing and can run with the GIL held. Each
    // handle copies line, which keeps the line alive as long as one of them is.
    for (const torvane::FoundServo& found : result)
        servos.push_back({line, line->ServoAt(found.id, found.rate)});
    return servos;
}

ServoHandle Find(const LineHandle& line, std::optional<int> id, std::optional<int> rate)
{
    // With id or rate missing this searches the line and may wait for many answers, so the GIL is
    // released; with both given nothing is sent.
    return {line, WithoutGil([&] { return line->ServoAt(id, rate); })};
}

std::string Describe(const torvane::Line& line)
{
    // The device is shown only when it tells more than the port: COM9 is followed by
    // (/dev/ttyUSB0), while a line opened as /dev/ttyUSB0 shows the path once.
    const bool sameName = line.device().empty() || line.device() == line.port();
    return "<torvane.Line " + line.port() + (sameName ? "" : " (" + line.device() + ")") +
           (line.closed() ? ", closed" : "") + ">";
}

}  // namespace

void TakeGilBack(PyThreadState* saved)
{
    // This test must come before PyEval_RestoreThread, which may end the thread while the
    // interpreter shuts down. The loop never returns, so the caller's stack is not unwound and
    // saved is never restored.
    if (ClosedAtExitByAnotherThread())
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    PyEval_RestoreThread(saved);
}

std::function<bool()> PythonStop()
{
    return [] {
        const py::gil_scoped_acquire held;
        // The order matters: once a handler has raised, later polls see the pending exception and
        // go on answering true without running handlers again. Python runs signal handlers in the
        // main thread only, so on another thread PyErr_CheckSignals returns 0 and Ctrl+C does not
        // stop the call there.
        return PyErr_Occurred() != nullptr || PyErr_CheckSignals() != 0;
    };
}

void RaiseIfInterrupted()
{
    // error_already_set takes over the pending exception and clears it from the thread; it needs
    // one to be set, hence the test.
    if (PyErr_Occurred() != nullptr)
        throw py::error_already_set();
}

void BindLine(py::module_& module)
{
    // With LineHandle as the holder, the Python object and the C++ handles share one count, so
    // dropping the Line in a script does not destroy it under a servo still in use. Group.cpp
    // later adds the group method to this class.
    py::class_<torvane::Line, LineHandle>(module, "Line",
                                          R"(A servo line: one serial port with servos on it.

Line(port=None, *, rate=None, port_map_directory=None, timeout=None)

port                "COM9" (a name as the window and the command line show it) or a
                    device path such as "/dev/ttyUSB0"; None opens the only port the
                    machine has, and raises PortError when there is none or several.
rate                115200, 625000 or 1250000: where servos are looked for when a call
                    does not give a rate; None tries every rate.
port_map_directory  where the COM<n> links are (default $XDG_RUNTIME_DIR/torvane/ports,
                    else /tmp/torvane-<uid>/ports).
timeout             seconds to wait for each answer (0.001..60); None waits as long as
                    the wire needs plus a few milliseconds.

The port is claimed for this program alone and set to 8 data bits, even parity and
2 stop bits; close() (or leaving a with block) puts it back as it was found.
Without close() the port stays open while the Line or a Servo found on it lives, and
at the latest until the interpreter exits (then a daemon thread still playing or
following on it is stopped before its next frame). A Line
may be used from several threads: one exchange runs at a time, the others wait,
and other Python threads run while an exchange waits on the line.

Raises PortError when the port cannot be opened (the message says why and what to
do), InvalidValue for a rate or timeout outside what a line takes.

    with torvane.Line("COM9") as line:
        for servo in line.scan():
            print(servo.id, servo.rate, servo.get("stretch"))
)")
            .def(py::init(&Open), py::arg("port") = py::none(), py::kw_only(), py::arg("rate") = py::none(),
                 py::arg("port_map_directory") = py::none(), py::arg("timeout") = py::none())
            .def_property_readonly(
                    "port", [](const torvane::Line& line) { return line.port(); },
                    "The port's name as it was opened (\"COM9\").")
            .def_property_readonly(
                    "device", [](const torvane::Line& line) { return line.device(); },
                    "The device path the name stood for (\"/dev/ttyUSB0\", or the port-map link to it).")
            .def_property_readonly(
                    "rate", [](const torvane::Line& line) { return line.rate(); },
                    "The rate servos are looked for at when a call gives none; None: every rate.")
            .def_property_readonly(
                    "closed", [](const torvane::Line& line) { return line.closed(); }, "True once close() was called.")
            .def("close", &Close,
                 "Closes the port and puts its settings back. A play, group move or follow running on\n"
                 "another thread stops before its next frame (it raises PortError: the line was closed),\n"
                 "an exchange under way ends first; close() returns once they have ended, and nothing\n"
                 "is sent after it. Every later call on the line or its servos raises PortError.")
            .def(
                    "__enter__", [](const LineHandle& line) { return line; },
                    "Returns the line itself; leaving the with block closes it.")
            .def(
                    "__exit__",
                    [](torvane::Line& line, const py::args&) {
                        // Takes the same path as close(), so leaving the block also waits for work
                        // on other threads to end.
                        Close(line);
                        return false;
                    },
                    "Closes the line; exceptions raised in the with block go on.")
            .def("__repr__", &Describe)
            .def("scan", &Scan, py::arg("ids") = py::module_::import("builtins").attr("range")(32),
                 py::arg("rates") = py::none(),
                 R"(Finds every servo on the line; returns a list of Servo, by rate, then by ID.

ids    a range of IDs within 0..31 (default range(32)).
rates  the bit rates to try (default: the line's rate when it was given, else
       115200, 625000 and 1250000).

Each ID at each rate gets one harmless read (the live stretch), so several servos
at different rates are all found. An empty list means no servo answered. Ctrl+C
stops the scan after the probe under way. A probe answered badly (short, long,
garbled) and a rate the port cannot run (skipped) each give a RuntimeWarning.
Raises PortError when the port fails, with status "no-echo" when no probe at
a rate got its echo (the adapter's TX and RX must both be on the servo line),
or with status "answer-without-echo" when the servos' answers come back without
the echo (an adapter that does not hear what it sends).)")
            .def("servo", &Find, py::arg("id") = py::none(), py::arg("rate") = py::none(),
                 R"(The servo with this ID at this rate, found on the line.

servo(3, rate=1250000)  taken as given; nothing is sent (probe() asks whether it
                        is there).
servo(3)                one harmless read to ID 3 at each rate (or at the line's
                        rate): exactly one rate must answer.
servo()                 the only servo on the line: the ID read at each rate (or at
                        the line's rate), then a read to every ID at each rate that
                        answered: exactly one servo must answer.

Raises NoAnswer when no servo answers, Ambiguous (a Refused) listing them when
several answer, InvalidValue for an ID outside 0..31 or a rate a line does not
take. Two servos with one ID at one rate answer every command at once, and the AND
of their answers looks like one servo's: no scan can tell them apart (only one
servo at a time on the line finds them). Ctrl+C stops the search between two
frames (KeyboardInterrupt); nothing more is sent.)");
}

}  // namespace torvane::python
