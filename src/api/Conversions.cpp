/*
 * Turns results of the servo and session layers into the API's public types: port reports, servo
 * addresses, parameter blocks and system error numbers. The functions keep no state and build each
 * result from their arguments alone.
 */
#include "Conversions.h"

#include "servo/ParameterTable.h"
#include "servo/session/FailureWords.h"

namespace torvane::api {
namespace {

PortKind KindOf(servo::PortKind kind)
{
    switch (kind) {
    case servo::PortKind::UsbAdapter:
        return PortKind::UsbAdapter;
    case servo::PortKind::PseudoTerminal:
        return PortKind::PseudoTerminal;
    case servo::PortKind::Uart:
        return PortKind::Uart;
    case servo::PortKind::Other:
        // Leaves the switch for the final return, which also takes a value outside the
        // enumerators; with no default label, a compiler can warn of an unhandled kind.
        break;
    }
    return PortKind::Other;
}

PortAccess AccessOf(servo::PortAccess access)
{
    switch (access) {
    case servo::PortAccess::Usable:
        return PortAccess::Usable;
    case servo::PortAccess::NotPermitted:
        return PortAccess::NotPermitted;
    case servo::PortAccess::Busy:
        return PortAccess::Busy;
    case servo::PortAccess::Missing:
        return PortAccess::Missing;
    case servo::PortAccess::NotSerial:
        break;
    }
    return PortAccess::NotSerial;
}

}  // namespace

PortInfo PortInfoOf(const servo::PortReport& report)
{
    // Filled by position, so the order must follow PortInfo's fields: two swapped fields of one
    // type would still compile.
    return {report.name,         report.device,       report.link,
            KindOf(report.kind), report.description,  AccessOf(report.access),
            report.problem,      report.serialNumber, report.stableName,
            report.rates};
}

std::vector<ServoAddress> AddressesOf(const std::vector<session::ServoAddress>& servos)
{
    std::vector<ServoAddress> addresses;
    for (const session::ServoAddress& servo : servos)
        addresses.push_back({servo.id, servo.bitRate});
    return addresses;
}

BlockValues ValuesOf(const servo::ParameterBlock& block, const std::string& port, const session::ServoAddress& servo)
{
    BlockValues values;
    for (const servo::Parameter& parameter : servo::kParameters)
        values.values[std::string(parameter.name)] = servo::DecodeParameter(block, parameter);
    // The values above are decoded even when this is false; only then is the warning filled, from
    // the port and servo.
    values.checkWordsPass = servo::IsBlockWritable(block);
    if (!values.checkWordsPass)
        values.warning = session::CheckWordsWarning(session::ServoSubject(port, servo));
    return values;
}

std::error_code SystemError(int systemError)
{
    // 0 gives an error_code that tests false; 5 gives code 5 in the system category.
    return systemError == 0 ? std::error_code() : std::error_code(systemError, std::system_category());
}

}  // namespace torvane::api
