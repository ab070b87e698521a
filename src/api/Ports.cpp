#include "torvane/Version.h"
#include "servo/PortSurvey.h"
#include "servo/PosixPort.h"
#include "torvane/torvane.hpp"

namespace torvane {

const char* Version() { return kVersion; }

std::vector<PortInfo> Ports(const std::filesystem::path& portMapDirectory)
{
    std::vector<PortInfo> ports;
    const auto directory = portMapDirectory.empty() ? servo::DefaultPortMapDirectory() : portMapDirectory;
    for (const servo::PortReport& report : servo::SurveyPorts(directory))
        ports.push_back({report.name, report.device, servo::PortKindName(report.kind), report.description,
                         servo::PortAccessName(report.access), report.problem, report.serialNumber, report.stableName});
    return ports;
}

}  // namespace torvane
