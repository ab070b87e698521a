/*
 * Gives the library version and surveys the ports, copying each report into a public PortInfo with
 * its kind and access as words. The shorter overload runs the same survey and drops the warning.
 */
#include "torvane/Version.h"
#include "servo/PortSurvey.h"
#include "servo/PosixPort.h"
#include "torvane/torvane.hpp"

namespace torvane {

const char* Version() { return kVersion; }

std::vector<PortInfo> Ports(const std::filesystem::path& portMapDirectory, std::string& warning)
{
    std::vector<PortInfo> ports;
    const auto directory = portMapDirectory.empty() ? servo::DefaultPortMapDirectory() : portMapDirectory;
    // Cleared first, so text from an earlier call cannot pass for a warning of this one.
    warning.clear();
    for (const servo::PortReport& report : servo::SurveyPorts(directory, &warning))
        ports.push_back({report.name, report.device, report.link, servo::PortKindName(report.kind), report.description,
                         servo::PortAccessName(report.access), report.problem, report.serialNumber, report.stableName,
                         report.rates});
    return ports;
}

std::vector<PortInfo> Ports(const std::filesystem::path& portMapDirectory)
{
    std::string unused;
    return Ports(portMapDirectory, unused);
}

}  // namespace torvane
