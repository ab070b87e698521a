#include "servo/PortSurvey.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/PortDirectory.h"
#include "platform/SerialTerminal.h"

namespace torvane::servo {
namespace fs = std::filesystem;

namespace {

// Unix98 pseudo-terminal slaves (/dev/pts/N) use these majors.
bool IsPseudoTerminalMajor(unsigned int major) { return major >= 136 && major <= 143; }

std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::string CharDeviceDirectory(const struct stat& status)
{
    return "/sys/dev/char/" + std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
}

// The USB device above a tty in sysfs: the first level that names a vendor.
std::optional<std::string> UsbDescription(const fs::path& sysDevice)
{
    std::error_code ec;
    fs::path level = fs::canonical(sysDevice, ec);
    for (; !ec && level.has_relative_path(); level = level.parent_path()) {
        if (!fs::exists(level / "idVendor", ec))
            continue;
        std::string text = "USB adapter " + FirstLine(level / "idVendor") + ":" + FirstLine(level / "idProduct");
        for (const char* about : {"manufacturer", "product"})
            if (const std::string value = FirstLine(level / about); !value.empty())
                text += " " + value;
        return text;
    }
    return std::nullopt;
}

void Classify(PortReport& report, const struct stat& status)
{
    if (IsPseudoTerminalMajor(major(status.st_rdev))) {
        report.kind = PortKind::PseudoTerminal;
        report.description = "pseudo-terminal";
        return;
    }
    const fs::path sys = CharDeviceDirectory(status);
    if (auto usb = UsbDescription(sys)) {
        report.kind = PortKind::UsbAdapter;
        report.description = *usb;
        return;
    }
    std::error_code ec;
    if (fs::exists(sys / "device", ec)) {
        report.kind = PortKind::Uart;
        report.description = "UART";
        return;
    }
    report.kind = PortKind::Other;
    report.description =
            "character device " + std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
}

std::string PermissionProblem(const struct stat& status)
{
    const struct group* owner = ::getgrgid(status.st_gid);
    const std::string group = owner ? owner->gr_name : std::to_string(status.st_gid);
    if (status.st_gid == 0 || (status.st_mode & S_IRWXG) != (S_IRGRP | S_IWGRP))
        return "permission denied — only its owner may open it";
    return "permission denied — the device belongs to group " + group + ": join it (sudo adduser $USER " + group +
           "), then log in again";
}

void CheckAccess(PortReport& report, const struct stat& status)
{
    if (!S_ISCHR(status.st_mode)) {
        report.access = PortAccess::NotSerial;
        report.problem = "not a serial device";
        return;
    }
    if (const auto terminal = platform::NonSerialTerminal(status.st_rdev)) {
        report.access = PortAccess::NotSerial;
        report.problem = "not a serial port: it is " + *terminal;
        return;
    }
    Classify(report, status);
    if (::faccessat(AT_FDCWD, report.device.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        report.access = PortAccess::NotPermitted;
        report.problem = PermissionProblem(status);
        return;
    }
    if (LockHolderOf(report.device)) {
        report.access = PortAccess::Busy;
        report.problem = BusyProblem(report.device);
    }
}

}  // namespace

PortReport DescribePort(const std::string& name, const std::string& path)
{
    PortReport report;
    report.name = name;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec)))
        report.link = path;
    const fs::path device = fs::canonical(path, ec);
    struct stat status {};
    if (ec || ::stat(device.c_str(), &status) != 0) {
        report.access = PortAccess::Missing;
        report.problem = report.link.empty()
                                 ? "missing — the device is gone (unplugged?)"
                                 : "missing — the link leads nowhere (left by a virtual servo that has ended?)";
        return report;
    }
    report.device = device.string();
    CheckAccess(report, status);
    return report;
}

std::vector<PortReport> SurveyPorts(const fs::path& portMapDirectory, std::string* portMapProblem)
{
    std::vector<platform::PortEntry> entries = platform::ListSerialPorts(portMapDirectory, portMapProblem);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    std::vector<PortReport> reports;
    for (const platform::PortEntry& entry : entries)
        reports.push_back(DescribePort(entry.name, entry.devicePath));
    return reports;
}

std::optional<PortHolder> LockHolderOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:1a:6 0 EOF"; a waiter's line has "->" after the number.
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, file;
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> advisory >> mode >> pid >> file))
            continue;
        unsigned int fileMajor = 0, fileMinor = 0;
        unsigned long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &fileMajor, &fileMinor, &inode) != 3)
            continue;
        if (fileMajor != major(status.st_dev) || fileMinor != minor(status.st_dev) || inode != status.st_ino)
            continue;
        PortHolder holder;
        holder.pid = std::atoi(pid.c_str());
        if (holder.pid <= 0)
            continue;
        holder.command = FirstLine("/proc/" + std::to_string(holder.pid) + "/comm");
        return holder;
    }
    return std::nullopt;
}

std::string BusyProblem(const std::string& path)
{
    const auto holder = LockHolderOf(path);
    if (!holder)
        return "busy — another program holds it";
    const std::string who = holder->command.empty() ? "a process" : holder->command;
    return "busy — held by " + who + " (pid " + std::to_string(holder->pid) + ")";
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
