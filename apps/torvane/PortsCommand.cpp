// torvane ports: the machine's serial ports, found without opening any.
#include <algorithm>
#include <cstdio>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "torvane/Ports.hpp"
#include "torvane/Values.hpp"

namespace torvane::cli {
namespace {

// Text that is empty becomes null for link, serial number, stable name and problem, as do rates
// that are not known, so a script finds the same keys for each port.
Json PortJson(const torvane::PortInfo& port)
{
    return {{"name", port.name},
            {"device", port.device},
            {"link", port.link.empty() ? Json(nullptr) : Json(port.link)},
            {"kind", torvane::PortKindName(port.kind)},
            {"description", port.description},
            {"serial_number", port.serialNumber.empty() ? Json(nullptr) : Json(port.serialNumber)},
            {"stable_name", port.stableName.empty() ? Json(nullptr) : Json(port.stableName)},
            {"rates", port.rates ? Json(*port.rates) : Json(nullptr)},
            {"access", torvane::PortAccessName(port.access)},
            {"problem", port.problem.empty() ? Json(nullptr) : Json(port.problem)}};
}

// Said only of a port too slow for some servo rate; the scan skips those.
std::string SlowClockText(const torvane::PortInfo& port)
{
    // Comparing sizes is enough only as long as a port's rates are a subset of kRates. A port
    // whose rates are not known gets no remark.
    if (!port.rates || port.rates->size() == torvane::kRates.size())
        return "";
    std::string runs;
    std::string tooSlow;
    for (const int rate : torvane::kRates) {
        // Each servo rate lands in exactly one list. For 115200, 625000 and 1250000 on a port that
        // makes only the first, the text is "runs only 115200 bit/s (its clock is too slow for
        // 625000, 1250000)".
        const bool runsIt = std::ranges::find(*port.rates, rate) != port.rates->end();
        std::string& list = runsIt ? runs : tooSlow;
        list += (list.empty() ? "" : ", ") + std::to_string(rate);
    }
    return runs.empty() ? "its clock is too slow for every servo rate  "
                        : "runs only " + runs + " bit/s (its clock is too slow for " + tooSlow + ")  ";
}

std::string PortText(const torvane::PortInfo& port)
{
    std::string name = port.name;
    // Pads without ever cutting: a name of 5 characters fills 8, one of 10 fills 12, so at least
    // two spaces follow. The device column does the same from 16.
    name.resize(std::max<std::size_t>(name.size() + 2, 8), ' ');
    // A port without a device shows its link in this column, and the link again at the end.
    std::string device = port.device.empty() ? port.link : port.device;
    device.resize(std::max<std::size_t>(device.size() + 2, 16), ' ');
    std::string text = name + device;
    if (!port.description.empty())
        text += port.description + "  ";
    if (!port.serialNumber.empty())
        text += "serial " + port.serialNumber + "  ";
    text += SlowClockText(port);
    text += port.problem.empty() ? "can be opened" : port.problem;
    if (!port.link.empty())
        text += "  (link " + port.link + ")";
    if (!port.stableName.empty())
        text += "  (also " + port.stableName + ")";
    return text;
}

// A problem with the port map is only a warning, and the ports that were found are still listed.
// Finding none is no failure either: the hint goes to stderr, stdout stays empty, and the status
// is kDone.
int Run(Context& context)
{
    std::string portMapProblem;
    const std::vector<torvane::PortInfo> ports = torvane::Ports(context.common().portMapDirectory, portMapProblem);
    if (!portMapProblem.empty())
        Warn(portMapProblem);
    if (ports.empty())
        std::fprintf(stderr, "torvane: no serial ports found (plug in the servo line's adapter)\n");
    for (const torvane::PortInfo& port : ports)
        context.output().Result(PortJson(port), PortText(port));
    return kDone;
}

// The command has no arguments of its own, so Run itself serves as the runner and reads the port
// map directory from the common options.
Runner Define(CLI::App& command, CommonOptions& common)
{
    AddOutputOptions(command, common);
    return Run;
}

const Registration kRegistered{{
        .name = "ports",
        .summary = "list the serial ports, and whether each can be opened",
        .description = "list the serial ports: name, device, what it is, the servo rates a built-in UART's clock can "
                       "make, and whether it can be opened",
        .topic = Topic::Finding,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
