// torvane ports: the machine's serial ports, found without opening any.
#include <algorithm>
#include <cstdio>

#include "Commands.h"
#include "Failure.h"
#include "servo/PortSurvey.h"
#include "servo/PosixPort.h"
#include "servo/RateTable.h"

namespace torvane::cli {
namespace {

// Link, serial number, stable name and problem turn from empty text into null, while device and
// description stay as they are. Every key is present for every port, so a script need not test for
// missing ones.
Json PortJson(const servo::PortReport& port)
{
    // Null rates mean that none were determined for the port; an empty array means that the list
    // is known and holds nothing.
    return {{"name", port.name},
            {"device", port.device},
            {"link", port.link.empty() ? Json(nullptr) : Json(port.link)},
            {"kind", servo::PortKindName(port.kind)},
            {"description", port.description},
            {"serial_number", port.serialNumber.empty() ? Json(nullptr) : Json(port.serialNumber)},
            {"stable_name", port.stableName.empty() ? Json(nullptr) : Json(port.stableName)},
            {"rates", port.rates ? Json(*port.rates) : Json(nullptr)},
            {"access", servo::PortAccessName(port.access)},
            {"problem", port.problem.empty() ? Json(nullptr) : Json(port.problem)}};
}

// Said only of a port too slow for some servo rate; the scan skips those.
std::string SlowClockText(const servo::PortReport& port)
{
    // Only the sizes are compared, which relies on the port's rates being taken from kRateTable
    // without duplicates. Unknown rates also give no text.
    if (!port.rates || port.rates->size() == servo::kRateTable.size())
        return "";
    std::string runs;
    std::string tooSlow;
    for (const servo::LineRate& rate : servo::kRateTable) {
        const bool runsIt = std::ranges::find(*port.rates, rate.bitsPerSecond) != port.rates->end();
        // Each rate goes into one of two lists, in table order. If the table held 115200, 625000
        // and 1250000 and the port ran just the first, the text would be "runs only 115200 bit/s
        // (its clock is too slow for 625000, 1250000)".
        std::string& list = runsIt ? runs : tooSlow;
        list += (list.empty() ? "" : ", ") + std::to_string(rate.bitsPerSecond);
    }
    return runs.empty() ? "its clock is too slow for every servo rate  "
                        : "runs only " + runs + " bit/s (its clock is too slow for " + tooSlow + ")  ";
}

std::string PortText(const servo::PortReport& port)
{
    std::string name = port.name;
    // Pads to a column of 8 but keeps at least two spaces after a long name: "COM9" grows from 4
    // to 8 characters, a name of 10 to 12.
    name.resize(std::max<std::size_t>(name.size() + 2, 8), ' ');
    // A port without a device shows its link in this column instead.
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

}  // namespace

int RunPorts(const Invocation& invocation, Output& output)
{
    const auto directory = invocation.common.portMapDirectory.empty()
                                   ? servo::DefaultPortMapDirectory()
                                   : std::filesystem::path(invocation.common.portMapDirectory);
    std::string portMapProblem;
    const std::vector<servo::PortReport> ports = servo::SurveyPorts(directory, &portMapProblem);
    // A problem with the port map is only a warning; the ports that the survey returned are still
    // listed.
    if (!portMapProblem.empty())
        Warn(portMapProblem);
    // Said on stderr, so stdout stays empty for scripts. Finding no port is no failure: the status
    // is still 0.
    if (ports.empty())
        std::fprintf(stderr, "torvane: no serial ports found (plug in the servo line's adapter)\n");
    for (const servo::PortReport& port : ports)
        output.Result(PortJson(port), PortText(port));
    return 0;
}

}  // namespace torvane::cli
