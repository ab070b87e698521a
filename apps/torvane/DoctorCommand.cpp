// torvane doctor: first-contact checks of the machine and, with --port, of
// the line (torvane::Diagnose), one verdict a line; status 1 when any check
// found a problem.
#include <CLI/CLI.hpp>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Interruption.h"
#include "Registry.h"
#include "ServoText.h"
#include "torvane/Diagnose.hpp"

namespace torvane::cli {
namespace {

// Returned as the exit status rather than thrown, so a problem found ends the command without an
// error message on top of the findings. In other commands status 1 means the servo did not answer
// or refused, which is why the footer below spells out doctor's own meanings.
constexpr int kProblemFound = 1;

// Names from the command line or the system may hold bytes that are not
// UTF-8 (a --port argument, a file name); JSON carries them replaced.
Json Text(const std::string& text)
{
    // Json(text) keeps the raw bytes, and a plain dump() throws on bytes that are not valid UTF-8.
    // Dumping with the replace handler puts U+FFFD in their place, and parsing that dump gives
    // back a string value that can be written later without throwing.
    return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// An empty string means "nothing to tell" in a finding and becomes null, so the key stays in the
// object and a script can test it without comparing against "".
Json OptionalText(const std::string& text) { return text.empty() ? Json(nullptr) : Text(text); }

Json OptionalNumber(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// The first five keys are in each object; the others depend on the finding. Text shields what may
// hold foreign bytes, while the check's name and the verdict go in as they are.
Json FindingJson(const torvane::Finding& finding)
{
    Json object = {{"check", finding.check},
                   {"verdict", torvane::VerdictName(finding.verdict)},
                   {"found", Text(finding.found)},
                   {"fix", OptionalText(finding.fix)},
                   {"port", OptionalText(finding.port)}};
    // The round-trip figures have meaning just for a finding about one rate. There a missing
    // figure is null, as when the rate was tried and nothing measured; without a rate all three
    // keys are left out.
    if (finding.rate) {
        object["rate"] = *finding.rate;
        object["round_trip_median_ms"] = OptionalNumber(finding.roundTripMedianMs);
        object["round_trip_worst_ms"] = OptionalNumber(finding.roundTripWorstMs);
    }
    if (finding.scanSeconds)
        object["scan_seconds"] = *finding.scanSeconds;
    // The array is created even when the list is empty, so a scan that found no servo reads as []
    // and differs from a check that does not list servos.
    if (finding.check == "servos") {
        object["servos"] = Json::array();
        for (const torvane::ServoAddress& servo : finding.servos)
            object["servos"].push_back(AddressJson(servo.id, servo.rate));
    }
    return object;
}

std::string FindingText(const torvane::Finding& finding)
{
    std::string text = torvane::VerdictName(finding.verdict);
    // Pads the verdict so the check names line up: "ok" gets seven spaces, "problem" two. A
    // verdict name longer than nine characters would be cut here.
    text.resize(9, ' ');
    text += finding.check + ": " + finding.found;
    if (!finding.fix.empty())
        text += " — fix: " + finding.fix;
    return text;
}

int Run(Context& context)
{
    // Works from the parsed options and does not call OpenLine, which would pick the only port by
    // itself or fail when there is none. An absent port is passed as an empty string.
    const CommonOptions& common = context.common();
    const torvane::Diagnosis diagnosis =
            torvane::Diagnose({.port = common.port.value_or(""),
                               .portMapDirectory = common.portMapDirectory,
                               .stop = [] { return Interrupted(); },
                               .found =
                                       [&](const torvane::Finding& finding) {
                                           // Runs during Diagnose, once per finding handed over,
                                           // so verdicts appear while later checks are still going
                                           // on. The lambda captures by reference, which is sound
                                           // because Diagnose returns before these locals go.
                                           context.output().Result(FindingJson(finding), FindingText(finding));
                                       }});
    // Interrupted() is asked again because the signal may come after Diagnose last polled its stop
    // request. Either way the command ends with status 130, not with a verdict drawn from an
    // incomplete run.
    if (diagnosis.stopped || Interrupted())
        FailStopped();
    return diagnosis.problem() ? kProblemFound : kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // Declared here rather than through the shared servo options, because leaving --port out has
    // its own meaning for this command: the machine is checked and no port is opened.
    command.add_option("--port", common.port,
                       "also check this port's line: name (COM101) or device path (/dev/ttyUSB0); default: check "
                       "the machine and every port, without opening any");
    AddOutputOptions(command, common);
    return Run;
}

std::string Footer()
{
    return "Checks, one line each: ok, warning or problem, what was found and the command that fixes it:\n"
           "  group         may you open the ports: in the device's group (dialout), in it only after a new\n"
           "                login, or not in it\n"
           "  lost_adapter  a USB serial adapter (CH340, CP210x, FTDI, PL2303, CDC) with no serial port,\n"
           "                taken by brltty's udev rule or not taken by its driver\n"
           "  port_busy     the process that holds a port, or a virtual line left exclusive by a program\n"
           "                that ended\n"
           "  port_map      whether the port-map directory is trusted, and why not\n"
           "  latency       the adapter's latency timer, where sysfs shows one\n"
           "  ports, port   no serial port at all; the --port that is not there or cannot be opened\n"
           "With --port, the line itself (only reads are sent, which change nothing):\n"
           "  low_latency   whether the driver took the low-latency request on opening\n"
           "  echo          at each rate: the echo of ID reads back exactly (its round trip, median and\n"
           "                worst of a few reads), garbled (the adapter cannot run the rate) or missing\n"
           "                (wiring, power)\n"
           "  latency       how late the adapter delivers what it receives\n"
           "  scan          what a scan of every ID at every rate costs on this adapter\n"
           "  servos        the servos a scan finds at the rates where the ID read was answered (an\n"
           "                answer to the ID read alone names none: two servos read as the AND of theirs)\n"
           "\n"
           "Exit status: 0 no problem found (warnings may be); 1 a problem was found; 2 wrong usage;\n"
           "130 stopped by Ctrl+C.";
}

// Define and the rest have internal linkage, so the command is reachable through this object
// alone. Designated initializers must follow the order in which the members are declared.
const Registration kRegistered{{
        .name = "doctor",
        .summary = "first-contact checks when a scan finds nothing",
        .description = "first-contact checks when a scan finds nothing: group, adapters, busy ports, latency; "
                       "with --port the line's echo",
        .topic = Topic::Finding,
        .define = Define,
        .footer = Footer,
        .ownExitStatuses = true,
}};

}  // namespace
}  // namespace torvane::cli
