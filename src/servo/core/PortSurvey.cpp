/*
 * Describes serial ports for the user: what each one is, which device it leads to and whether it
 * can be opened, found out without opening it here. SurveyPorts lists the ports and DescribePort
 * takes one; both go through Describe, which resolves the path, and CheckAccess, which stops at
 * the first obstacle. A systemRoot other than "/" has permissions judged for the user of that view
 * instead of this process. BusyProblem also serves PosixPort, so a survey and a failed open
 * explain a busy port in the same words.
 */
#include "servo/PortSurvey.h"

#include <algorithm>
#include <system_error>

#include "platform/DeviceFacts.h"
#include "platform/DeviceProblem.h"
#include "platform/PortDirectory.h"
#include "platform/SerialDevice.h"
#include "platform/SerialTerminal.h"
#include "platform/SystemView.h"
#include "platform/UserIdentity.h"
#include "servo/RateTable.h"

namespace torvane::servo {
namespace fs = std::filesystem;

namespace {

// Tries the kinds from the most specific to the least: a USB adapter must be recognised before the
// driver test, or one with a device driver would be reported as a plain UART. Rates are filled in
// only for a UART whose clock can be read.
void Classify(PortReport& report, const platform::DeviceNode& node)
{
    if (platform::IsPseudoTerminalSlave(node.device)) {
        report.kind = PortKind::PseudoTerminal;
        report.description = "pseudo-terminal";
        return;
    }
    if (auto usb = platform::UsbAdapterOf(node.device)) {
        report.kind = PortKind::UsbAdapter;
        report.description = usb->description;
        report.serialNumber = usb->serialNumber;
        // The first link found leading to the device serves as its stable name; with no link the
        // name stays as it was.
        if (const auto links = platform::LinksLeadingTo(report.device); !links.empty())
            report.stableName = links.front();
        return;
    }
    if (platform::HasDeviceDriver(node.device)) {
        report.kind = PortKind::Uart;
        report.description = "UART";
        if (const auto clock = platform::UartClockHz(node.device))
            report.rates = RatesOfUartClock(*clock);
        return;
    }
    report.kind = PortKind::Other;
    report.description = "character device " + platform::DeviceNumberText(node.device);
}

std::string PermissionProblem(const platform::DeviceNode& node)
{
    const bool groupMayUse = (node.mode & 0070) == 0060;
    // A device of group 0 gets the owner-only wording, so the user is never told to join the root
    // group.
    if (node.group == 0 || !groupMayUse)
        return "permission denied — only its owner may open it";
    const std::string group = platform::GroupName(node.group);
    return "permission denied — the device belongs to group " + group + ": join it (sudo adduser $USER " + group +
           "), then log in again";
}

// The user another machine's view plays; none for this process.
std::optional<platform::UserIdentity> PlayedUser(const fs::path& systemRoot)
{
    // With the real root there is no played user, and PermissionDenied then asks about this
    // process itself.
    if (systemRoot == "/")
        return std::nullopt;
    return platform::UserOf(platform::SystemView(systemRoot));
}

bool PermissionDenied(const std::string& device, const platform::DeviceNode& node,
                      const std::optional<platform::UserIdentity>& user)
{
    if (!user)
        return platform::PermissionDenied(device);
    // For a played user the answer is worked out from owner, group and mode alone, as this
    // process's own rights say nothing about that user.
    return !platform::ModeLetsReadAndWrite(*user, {node.owner, node.group, node.mode});
}

// The order matters. Things that are not serial ports leave before Classify, so they get no kind
// or rates; a port that is refused or busy has already been classified, so its report still says
// what it is. The lock is looked up only once permission is granted. A port that passes every test
// keeps the access value the report started with.
void CheckAccess(PortReport& report, const platform::DeviceNode& node,
                 const std::optional<platform::UserIdentity>& user)
{
    if (!node.isCharDevice) {
        report.access = PortAccess::NotSerial;
        report.problem = platform::DeviceProblemText(platform::DeviceProblem::NotSerial);
        return;
    }
    if (const auto terminal = platform::NonSerialTerminal(node.device)) {
        report.access = PortAccess::NotSerial;
        report.problem = "not a serial port: it is " + *terminal;
        return;
    }
    Classify(report, node);
    if (PermissionDenied(report.device, node, user)) {
        report.access = PortAccess::NotPermitted;
        report.problem = PermissionProblem(node);
        return;
    }
    if (platform::LockHolderOf(report.device)) {
        report.access = PortAccess::Busy;
        report.problem = BusyProblem(report.device);
    }
}

PortReport Describe(const std::string& name, const std::string& path, const std::optional<platform::UserIdentity>& user)
{
    PortReport report;
    report.name = name;
    std::error_code ec;
    // The link is noted before the path is resolved, so a link whose target has gone can still be
    // told apart from a path that does not exist.
    if (fs::is_symlink(fs::symlink_status(path, ec)))
        report.link = path;
    // Follows every link to the real device, so the checks and the lock lookup work on the device
    // and not on one of its names. It reports failure through ec, and the node is then not looked
    // up; a node that cannot be read counts as missing too.
    const fs::path device = fs::canonical(path, ec);
    const auto node = ec ? std::nullopt : platform::NodeOf(device.string());
    if (!node) {
        report.access = PortAccess::Missing;
        report.problem = report.link.empty()
                                 ? platform::DeviceProblemText(platform::DeviceProblem::Missing)
                                 : "missing — the link leads nowhere (left by a virtual servo that has ended?)";
        return report;
    }
    report.device = device.string();
    CheckAccess(report, *node, user);
    return report;
}

}  // namespace

std::vector<int> RatesOfUartClock(long clockHz)
{
    // A UART samples each bit 16 times, so a serial driver refuses a rate
    // above clock / 16 (some run twice that with less oversampling).
    std::vector<int> rates;
    // A clock of 1843200 Hz gives a ceiling of 115200, so a table rate of 115200 is kept and a
    // faster one left out. The result keeps the table's order.
    for (const LineRate& rate : kRateTable)
        if (rate.bitsPerSecond <= clockHz / 16)
            rates.push_back(rate.bitsPerSecond);
    return rates;
}

PortReport DescribePort(const std::string& name, const std::string& path, const fs::path& systemRoot)
{
    return Describe(name, path, PlayedUser(systemRoot));
}

std::vector<PortReport> SurveyPorts(const fs::path& portMapDirectory, std::string* portMapProblem,
                                    const fs::path& systemRoot)
{
    // Looked up once and used for every port, so the whole survey is judged for the same user.
    const std::optional<platform::UserIdentity> user = PlayedUser(systemRoot);
    std::vector<platform::PortEntry> entries = platform::ListSerialPorts(portMapDirectory, portMapProblem);
    // Sorts by port number, not by name: as text, COM10 would come before COM9.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    std::vector<PortReport> reports;
    for (const platform::PortEntry& entry : entries)
        reports.push_back(Describe(entry.name, entry.devicePath, user));
    return reports;
}

// Copies the platform layer's answer into this library's own type; none means no lock holder was
// found.
std::optional<PortHolder> LockHolderOf(const std::string& path)
{
    const auto holder = platform::LockHolderOf(path);
    if (!holder)
        return std::nullopt;
    return PortHolder{holder->pid, holder->command};
}

// Chooses among three explanations. A known holder is named with its pid, or called "a process"
// when its command is empty. With no holder, a device still marked exclusive gets the remedy, and
// otherwise the text stays general, which also covers a holder that let go between the failed open
// and this lookup.
std::string BusyProblem(const std::string& path)
{
    const auto holder = LockHolderOf(path);
    if (!holder && platform::IsLeftExclusive(path))
        return "busy — left exclusive by a program that ended without closing it (nobody holds its lock): " +
               LeftExclusiveRemedy();
    if (!holder)
        return "busy — another program holds it";
    const std::string who = holder->command.empty() ? "a process" : holder->command;
    return "busy — held by " + who + " (pid " + std::to_string(holder->pid) + ")";
}

std::string LeftExclusiveRemedy()
{
    return "a virtual servo (torvane-sim) clears that within a second, so try again; else restart the program that "
           "provides the pseudo-terminal";
}

const char* PortKindName(PortKind kind)
{
    switch (kind) {
    case PortKind::UsbAdapter:
        return "usb";
    case PortKind::PseudoTerminal:
        return "pty";
    case PortKind::Uart:
        return "uart";
    // Other leaves the switch to share the final return, which also gives a value outside the enum
    // a printable name.
    case PortKind::Other:
        break;
    }
    return "other";
}

const char* PortAccessName(PortAccess access)
{
    switch (access) {
    case PortAccess::Usable:
        return "usable";
    case PortAccess::NotPermitted:
        return "not-permitted";
    case PortAccess::Busy:
        return "busy";
    case PortAccess::Missing:
        return "missing";
    case PortAccess::NotSerial:
        return "not-serial";
    }
    return "usable";
}

}  // namespace torvane::servo
