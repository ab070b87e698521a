#pragma once
// What the system shows about a character device without opening it (opening
// a port raises its modem lines, which can reset a board): its node, the sysfs
// directory the kernel files it under, the USB adapter above it, whether this
// user may open it, and the process that holds its lock.
//
// Reads /sys, /proc and the group database afresh on every call; reentrant.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace torvane::platform {

struct DeviceNode {
    dev_t device = 0;  // the major:minor it stands for, for a device node
    bool isCharDevice = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

// What `path` leads to; nullopt when nothing is there.
std::optional<DeviceNode> NodeOf(const std::string& path);

// "188:0"
std::string DeviceNumberText(dev_t device);

// "/sys/dev/char/188:0"
std::string CharDeviceSysDirectory(dev_t device);

struct UsbAdapter {
    std::string description;  // "USB adapter 0403:6001 FTDI FT232R USB UART"
    std::string serialNumber;  // empty when it reports none
};

// The first level above the device in sysfs that names a vendor; nullopt
// when no USB device is above it.
std::optional<UsbAdapter> UsbAdapterOf(dev_t device);

// The links in `folder` that lead to `devicePath`, sorted: udev's stable
// names for an adapter, which keep their name when it is plugged into another
// socket or another adapter comes first.
std::vector<std::string> LinksLeadingTo(const std::string& devicePath, const std::string& folder = "/dev/serial/by-id");

// A driver stands behind the device (a UART, where no USB level is above it).
bool HasDeviceDriver(dev_t device);

// The clock of a UART the kernel's serial core drives, in Hz; nullopt where
// the driver shows none (USB adapters, pseudo-terminals).
std::optional<long> UartClockHz(dev_t device);

// The latency timer of a USB adapter, in ms, where its driver shows one.
std::optional<int> LatencyTimerMs(dev_t device);

// The group's name, or its number when it has none.
std::string GroupName(gid_t group);

// This user's permissions keep it from opening `path` for reading and writing.
bool PermissionDenied(const std::string& path);

struct LockHolder {
    int pid = 0;
    std::string command;  // "torvane-sim"
};

// The process holding a lock on the device at `path` (as a program that
// claims a port does), when /proc/locks shows one.
std::optional<LockHolder> LockHolderOf(const std::string& path);

}  // namespace torvane::platform
