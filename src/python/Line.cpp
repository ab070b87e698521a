#include "Line.h"

#include <numeric>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Checks.h"
#include "Errors.h"
#include "Servo.h"
#include "servo/Frames.h"
#include "servo/session/LineScan.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::python {
namespace py = pybind11;
namespace {

using servo::Status;

[[noreturn]] void RaisePortProblem(const std::string& message, const std::string& status, const std::string& port)
{
    throw ModuleError(ErrorKind::PortError, message, status, {port, std::nullopt, std::nullopt});
}

// Why the line was not opened, with the hint a script needs.
[[noreturn]] void RaiseNotOpened(const servo::LineOpening& opening)
{
    if (opening.problem == servo::LineProblem::NoPort)
        RaisePortProblem(servo::NoPortText() + ", or name a device: torvane.Line(\"/dev/ttyUSB0\")", "no-port", "");
    if (opening.problem == servo::LineProblem::SeveralPorts)
        RaisePortProblem(servo::SeveralPortsText(opening.ports) + ": name one, e.g. torvane.Line(\"" +
                                 opening.ports.front() + "\")",
                         "several-ports", "");
    RaisePortProblem(opening.message, servo::OpenFailureStatus(opening.systemError), opening.port);
}

std::shared_ptr<LineState> Open(const std::optional<std::string>& port, std::optional<int> rate,
                                const std::optional<std::filesystem::path>& portMapDirectory,
                                std::optional<double> timeout)
{
    servo::LineRequest request;
    if (rate)
        CheckedRate(*rate);
    if (timeout)
        request.timeout = CheckedTimeout(*timeout);
    if (portMapDirectory)
        request.portMapDirectory = *portMapDirectory;
    if (port)
        request.port = CheckedPortName(*port);
    servo::LineOpening opening = WithoutGil([&] { return servo::OpenLine(request); });
    if (!opening.ok())
        RaiseNotOpened(opening);
    auto state = std::make_shared<LineState>();
    state->opened = std::move(opening.line);
    state->port = state->opened->PortName();
    state->device = state->opened->DevicePath();
    state->rate = rate;
    return state;
}

std::vector<int> RatesToScan(const LineState& line, const std::optional<std::vector<int>>& rates)
{
    if (rates) {
        if (rates->empty())
            RaiseInvalidValue("give at least one rate to scan");
        for (const int rate : *rates)
            CheckedRate(rate);
        return *rates;
    }
    if (line.rate)
        return {*line.rate};
    std::vector<int> all;
    for (const servo::LineRate& rate : servo::kRateTable)
        all.push_back(rate.bitsPerSecond);
    return all;
}

// A range of IDs with step 1 within 0..31, as the scan takes it.
std::vector<int> IdsToScan(const py::object& ids)
{
    if (!py::isinstance(ids, py::module_::import("builtins").attr("range")))
        throw py::type_error("ids must be a range of IDs, e.g. range(32) or range(5, 6)");
    const long long start = ids.attr("start").cast<long long>();
    const long long stop = ids.attr("stop").cast<long long>();
    const long long step = ids.attr("step").cast<long long>();
    if (step != 1 || start >= stop || start < 0 || stop > servo::kHighestId + 1)
        RaiseInvalidValue("ids " + py::repr(ids).cast<std::string>() +
                          ": give a range of IDs within 0..31 with step 1, e.g. range(32)");
    std::vector<int> list(static_cast<std::size_t>(stop - start));
    std::iota(list.begin(), list.end(), static_cast<int>(start));
    return list;
}

// What a scan skipped or could not read, told without ending it.
void WarnOfScan(const std::string& message)
{
    if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 2) != 0)
        throw py::error_already_set();
}

std::vector<ServoHandle> Scan(const std::shared_ptr<LineState>& state, const py::object& ids,
                              const std::optional<std::vector<int>>& rates)
{
    servo::ScanRequest request;
    request.ids = IdsToScan(ids);
    request.bitRates = RatesToScan(*state, rates);
    // Ctrl+C stops a scan after its probe; KeyboardInterrupt then goes on.
    PythonSignals signals;
    request.progress = [stop = signals.Request()](const servo::ScanProgress&) { return !stop(); };
    const auto line = state->Use();
    const servo::ScanReport report = WithoutGil([&] { return servo::ScanLine(line->Session(), request); });
    signals.RaiseIfStopped();
    for (const servo::RefusedRate& refused : report.refusedRates)
        WarnOfScan(state->port + " cannot run " + std::to_string(refused.bitRate) + " bit/s (" +
                   servo::Describe(Status::PortError, refused.systemError) + "): that rate was skipped");
    for (const servo::BadProbe& bad : report.badProbes)
        WarnOfScan("ID " + std::to_string(bad.id) + " at " + std::to_string(bad.bitRate) + " bit/s answered badly (" +
                   servo::Describe(bad.status) + ")");
    if (report.status != Status::Ok)
        RaiseExchangeFailure(state->port, std::nullopt, report.status, report.systemError);
    std::vector<ServoHandle> servos;
    for (const servo::FoundServo& found : report.found)
        servos.push_back({state, {found.id, found.bitRate}});
    return servos;
}

ServoHandle Find(const std::shared_ptr<LineState>& state, std::optional<int> id, std::optional<int> rate)
{
    const servo::ServoQuery query{id ? std::optional(CheckedId(*id)) : std::nullopt,
                                  rate ? std::optional(CheckedRate(*rate)) : state->rate};
    const auto line = state->Use();
    PythonSignals signals;
    const servo::ServoSearch search =
            WithoutGil([&] { return servo::FindServo(line->Session(), query, signals.Request()); });
    signals.RaiseIfStopped();
    if (search.end == servo::SearchEnd::SeveralServos)
        RaiseSeveralServos(state->port, search.answering);
    if (!search.ok()) {
        const bool addressed = search.end == servo::SearchEnd::Failed && search.servo.bitRate != 0;
        try {
            RaiseExchangeFailure(state->port, addressed ? std::optional(search.servo) : std::nullopt, search.status,
                                 search.systemError, search.problem);
        } catch (const ModuleError& failure) {
            // A servo asked for by ID is named by what was asked, when the
            // search found no rate of its own to name.
            if (addressed || !query.id || failure.Kind() == ErrorKind::PortError)
                throw;
            throw ModuleError(failure.Kind(), failure.what(), failure.StatusWord(),
                              {state->port, query.id, query.bitRate});
        }
    }
    return {state, search.servo};
}

std::string Describe(const LineState& line)
{
    const bool sameName = line.device.empty() || line.device == line.port;
    return "<torvane.Line " + line.port + (sameName ? "" : " (" + line.device + ")") + (line.opened ? "" : ", closed") +
           ">";
}

}  // namespace

servo::StopRequest PythonSignals::Request()
{
    return [this] {
        const py::gil_scoped_acquire held;
        stopped_ = stopped_ || PyErr_CheckSignals() != 0;
        return stopped_;
    };
}

void PythonSignals::RaiseIfStopped() const
{
    if (stopped_)
        throw py::error_already_set();
}

std::shared_ptr<servo::OpenedLine> LineState::Use() const
{
    if (!opened)
        throw ModuleError(ErrorKind::PortError, port + ": the line is closed", StatusWord(Status::PortClosed),
                          {port, std::nullopt, std::nullopt});
    return opened;
}

void BindLine(py::module_& module)
{
    py::class_<LineState, std::shared_ptr<LineState>>(module, "Line",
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
Without close() the port stays open while the Line or a Servo found on it lives. A Line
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
                    "port", [](const LineState& line) { return line.port; },
                    "The port's name as it was opened (\"COM9\").")
            .def_property_readonly(
                    "device", [](const LineState& line) { return line.device; },
                    "The device path the name stood for (\"/dev/ttyUSB0\", or the port-map link to it).")
            .def_property_readonly(
                    "rate", [](const LineState& line) { return line.rate; },
                    "The rate servos are looked for at when a call gives none; None: every rate.")
            .def_property_readonly(
                    "closed", [](const LineState& line) { return !line.opened; }, "True once close() was called.")
            .def(
                    "close", [](LineState& line) { line.opened.reset(); },
                    "Closes the port and puts its settings back. An exchange running on another thread\n"
                    "ends first. Every later call on the line or its servos raises PortError.")
            .def(
                    "__enter__", [](const std::shared_ptr<LineState>& line) { return line; },
                    "Returns the line itself; leaving the with block closes it.")
            .def(
                    "__exit__",
                    [](LineState& line, const py::args&) {
                        line.opened.reset();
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
Raises PortError when the port fails, or with status "no-echo" when no probe at
a rate got its echo (the adapter's TX and RX must both be on the servo line).)")
            .def("servo", &Find, py::arg("id") = py::none(), py::arg("rate") = py::none(),
                 R"(The servo with this ID at this rate, found on the line.

servo(3, rate=1250000)  taken as given; nothing is sent.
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
