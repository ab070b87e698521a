/*
 * Looks up facts about a device node in stat, sysfs and /proc/locks, reading them afresh on each
 * call. NodeOf turns a path into a device number, and the sysfs lookups build on that number
 * through CharDeviceSysDirectory. A fact that cannot be read comes back as nothing, false or empty
 * text, so a caller can leave it out of a message.
 */
#include "platform/DeviceFacts.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace torvane::platform {
namespace fs = std::filesystem;
namespace {

std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // getline has already dropped the newline; this takes off a carriage return and trailing
    // blanks. A file that cannot be opened leaves the line empty.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::optional<fs::path> UsbLevelOf(dev_t device)
{
    std::error_code ec;
    // The entry under /sys/dev/char is a link, so it is resolved first: climbing from the link
    // itself would never pass through the parent devices.
    fs::path level = fs::canonical(CharDeviceSysDirectory(device), ec);
    // Climbs from the device towards the root and stops at the nearest folder with an "idVendor";
    // at "/" no relative path is left, which ends the loop for a device not on USB.
    for (; !ec && level.has_relative_path(); level = level.parent_path())
        if (fs::exists(level / "idVendor", ec))
            return level;
    return std::nullopt;
}

}  // namespace

std::optional<DeviceNode> NodeOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return DeviceNode{status.st_rdev, S_ISCHR(status.st_mode), status.st_uid, status.st_gid, status.st_mode};
}

std::string DeviceNumberText(dev_t device)
{
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string CharDeviceSysDirectory(dev_t device) { return "/sys/dev/char/" + DeviceNumberText(device); }

std::optional<UsbAdapter> UsbAdapterOf(dev_t device)
{
    const auto level = UsbLevelOf(device);
    if (!level)
        return std::nullopt;
    UsbAdapter adapter;
    adapter.description = "USB adapter " + FirstLine(*level / "idVendor") + ":" + FirstLine(*level / "idProduct");
    // Either text may be missing; an empty one is skipped so that no double blank appears.
    for (const char* about : {"manufacturer", "product"})
        if (const std::string value = FirstLine(*level / about); !value.empty())
            adapter.description += " " + value;
    adapter.serialNumber = FirstLine(*level / "serial");
    return adapter;
}

std::vector<std::string> LinksLeadingTo(const std::string& devicePath, const std::string& folder)
{
    std::vector<std::string> links;
    std::error_code ec;
    const fs::path device = fs::canonical(devicePath, ec);
    if (ec)
        return links;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        // Each entry has its own error code, so a dangling link is passed over and the search goes
        // on.
        std::error_code each;
        if (entry.is_symlink(each) && fs::canonical(entry.path(), each) == device && !each)
            links.push_back(entry.path().string());
    }
    // Directory order is arbitrary; sorting gives the same list each time.
    std::sort(links.begin(), links.end());
    return links;
}

bool HasDeviceDriver(dev_t device)
{
    std::error_code ec;
    return fs::exists(fs::path(CharDeviceSysDirectory(device)) / "device", ec);
}

std::optional<long> UartClockHz(dev_t device)
{
    std::ifstream file(CharDeviceSysDirectory(device) + "/uartclk");
    long hertz = 0;
    if (!(file >> hertz) || hertz < 0)
        return std::nullopt;
    return hertz;
}

std::optional<int> LatencyTimerMs(dev_t device)
{
    std::ifstream file(CharDeviceSysDirectory(device) + "/device/latency_timer");
    int milliseconds = 0;
    if (!(file >> milliseconds) || milliseconds < 0 || milliseconds > 255)
        return std::nullopt;
    return milliseconds;
}

std::string GroupName(gid_t group)
{
    const struct group* entry = ::getgrgid(group);
    return entry ? entry->gr_name : std::to_string(group);
}

bool PermissionDenied(const std::string& path)
{
    // Asks for the effective ids, for reading and writing together. Only EACCES counts, so a
    // missing path gives false.
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

std::optional<LockHolder> LockHolderOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:1a:6 0 EOF"; a waiter's line has "->" after the number.
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, file;
        // A waiter's second field is "->", so it is skipped: it does not hold the lock.
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> advisory >> mode >> pid >> file))
            continue;
        unsigned int fileMajor = 0, fileMinor = 0;
        unsigned long inode = 0;
        // Device numbers are hexadecimal and the inode decimal: "00:1a:6" gives major 0, minor 26,
        // inode 6.
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &fileMajor, &fileMinor, &inode) != 3)
            continue;
        // Compares st_dev, the file system the node lies on, not st_rdev, the device it stands
        // for, because locks are listed by file.
        if (fileMajor != major(status.st_dev) || fileMinor != minor(status.st_dev) || inode != status.st_ino)
            continue;
        LockHolder holder;
        holder.pid = std::atoi(pid.c_str());
        // A lock listed without a positive process number names nobody, so the search goes on.
        if (holder.pid <= 0)
            continue;
        holder.command = FirstLine("/proc/" + std::to_string(holder.pid) + "/comm");
        return holder;
    }
    return std::nullopt;
}

}  // namespace torvane::platform
