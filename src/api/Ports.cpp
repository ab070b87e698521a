/*
 * Passes the servo layer's survey of serial ports on in the public types, and names the public
 * port kinds and accesses with the servo layer's own words, so the two layers cannot come to print
 * different names for the same thing.
 */
#include "torvane/Ports.hpp"

#include "Conversions.h"
#include "servo/PortSurvey.h"
#include "servo/PosixPort.h"

namespace torvane {

const char* PortKindName(PortKind kind)
{
    switch (kind) {
    case PortKind::UsbAdapter:
        return servo::PortKindName(servo::PortKind::UsbAdapter);
    case PortKind::PseudoTerminal:
        return servo::PortKindName(servo::PortKind::PseudoTerminal);
    case PortKind::Uart:
        return servo::PortKindName(servo::PortKind::Uart);
    case PortKind::Other:
        // Leaves the switch, so Other and a value outside the enum share the final return.
        break;
    }
    return servo::PortKindName(servo::PortKind::Other);
}

const char* PortAccessName(PortAccess access)
{
    switch (access) {
    case PortAccess::Usable:
        return servo::PortAccessName(servo::PortAccess::Usable);
    case PortAccess::NotPermitted:
        return servo::PortAccessName(servo::PortAccess::NotPermitted);
    case PortAccess::Busy:
        return servo::PortAccessName(servo::PortAccess::Busy);
    case PortAccess::Missing:
        return servo::PortAccessName(servo::PortAccess::Missing);
    case PortAccess::NotSerial:
        break;
    }
    return servo::PortAccessName(servo::PortAccess::NotSerial);
}

std::vector<PortInfo> Ports(const std::filesystem::path& portMapDirectory, std::string& warning)
{
    std::vector<PortInfo> ports;
    const auto directory = portMapDirectory.empty() ? servo::DefaultPortMapDirectory() : portMapDirectory;
    // Emptied before the survey, so text left from an earlier call cannot pass for a warning of
    // this one.
    warning.clear();
    for (const servo::PortReport& report : servo::SurveyPorts(directory, &warning))
        ports.push_back(api::PortInfoOf(report));
    return ports;
}

std::vector<PortInfo> Ports(const std::filesystem::path& portMapDirectory)
{
    // The warning needs somewhere to go; here it is dropped with the local.
    std::string unused;
    return Ports(portMapDirectory, unused);
}

}  // namespace torvane
