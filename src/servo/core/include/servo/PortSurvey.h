#pragma once
// What the machine's serial ports are and whether this user can open them,
// found without opening any of them (opening a port raises its modem lines,
// which can reset a board on another port).
//
// The ports are those PosixPort opens by name: real devices by the fixed
// numbering rule and the links of the port-map directory. For each: the
// device behind the name, what it is (a USB adapter with the vendor and
// product sysfs shows, a pseudo-terminal, a UART), and why it cannot be
// opened when it cannot (permission: the group to join; busy: the process
// that holds its lock, from /proc/locks; missing; not a serial device).
//
// Whose access: `systemRoot` "/" is this process, and the kernel decides
// (its groups, ACLs and capabilities); a folder that plays another machine's
// /proc/self/status names another user (a test run as root plays one who may
// not open a port), and each device's owner, group and mode decide for that
// user. The devices are this machine's either way.
//
// Reads /sys, /proc and the port-map directory afresh on every call;
// reentrant.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvane::servo {

enum class PortKind { UsbAdapter, PseudoTerminal, Uart, Other };
enum class PortAccess { Usable, NotPermitted, Busy, Missing, NotSerial };

// The words scripts see for them ("usb", "pty", "uart", "other"; "usable",
// "not-permitted", "busy", "missing", "not-serial"), the same in every program.
const char* PortKindName(PortKind kind);
const char* PortAccessName(PortAccess access);

struct PortReport {
    std::string name;  // "COM9"
    std::string device;  // the device the name leads to: "/dev/pts/3"; empty when missing
    std::string link;  // the port-map link it was found through, or empty
    PortKind kind = PortKind::Other;
    std::string description;  // "USB adapter 0403:6001 FTDI FT232R USB UART", "pseudo-terminal", ...
    std::string serialNumber;  // a USB adapter's, where it reports one
    std::string stableName;  // "/dev/serial/by-id/usb-FTDI_..._A50285BI-if00-port0", usable as a port name
    // The servo rates a UART's clock can make (it divides the clock by 16 at
    // the least); empty where the clock is not shown: a USB adapter's driver
    // tells only when the port is opened.
    std::optional<std::vector<int>> rates;
    PortAccess access = PortAccess::Usable;
    std::string problem;  // why it cannot be opened, with the remedy; empty when usable
};

struct PortHolder {
    int pid = 0;
    std::string command;  // "torvane-sim"
};

// Every port, by ascending number. When the port-map directory exists but is
// not used (another user could change it), `portMapProblem` (if given) says
// why, with its path; otherwise it is left empty.
std::vector<PortReport> SurveyPorts(const std::filesystem::path& portMapDirectory,
                                    std::string* portMapProblem = nullptr,
                                    const std::filesystem::path& systemRoot = "/");

// The servo rates a UART of this clock can run.
std::vector<int> RatesOfUartClock(long clockHz);

// One port: `name` as shown, `path` the device or the link to it.
PortReport DescribePort(const std::string& name, const std::string& path,
                        const std::filesystem::path& systemRoot = "/");

// The process holding a lock on the device at `path` (as a program that
// claims a port does), when /proc/locks shows one.
std::optional<PortHolder> LockHolderOf(const std::string& path);

// Why an open of `path` failed busy: "busy — held by torvane-sim (pid 4242)";
// for a pseudo-terminal left exclusive by a program that ended (opened for
// an instant to tell, platform::IsLeftExclusive) "busy — left exclusive ...",
// with what to do; else "busy — another program holds it".
std::string BusyProblem(const std::string& path);

// What to do about a pseudo-terminal left exclusive by a program that ended.
std::string LeftExclusiveRemedy();

}  // namespace torvane::servo
