#pragma once
// The machine's serial ports under the names the program shows: "COM1", "COM2", ...
//
// Two sources, merged:
//  1. Real serial devices found under /sys/class/tty, numbered by a fixed rule
//     that does not change when another device is plugged in:
//         ttyS<n>   -> COM<n + 1>     (only ports with a real UART behind them)
//         ttyUSB<n> -> COM<n + 101>
//         ttyACM<n> -> COM<n + 201>
//         ttyAMA<n> -> COM<n + 301>
//  2. Every entry "COM<n>" of a port-map directory: a symbolic link to a
//     character device. The virtual servo puts its pseudo-terminal there, and
//     a user can pin a name. A link wins over a real device with the same number.
// The port-map directory is used only when it passes the checks of
// TrustedPath.h (a real directory of this user that nobody else can change,
// reached through levels nobody else can change); otherwise nothing of it is
// listed and the reason is handed back. A link is listed only when the walk
// to its target ends at a character device and it is not stale (PortLock.h).
// Names whose part after "COM" is not a plain decimal number are not listed:
// they could not be opened by number.
//
// Reentrant: every call reads /sys and the port-map directory afresh.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvane::platform {

struct PortEntry {
    std::string name;  // "COM3"
    int number = 0;  // 3
    std::string devicePath;  // "/dev/ttyS2", or the link's path in the port-map directory
};

// $XDG_RUNTIME_DIR/torvane/ports when XDG_RUNTIME_DIR is set, else /tmp/torvane-<uid>/ports.
std::filesystem::path DefaultPortMapDirectory();

// All ports, by ascending number: the order of the window's port box after
// its "OFF", which the run script's torvane-port-index shares. When the port-map
// directory exists but is refused, `portMapProblem` (if given) says why, with
// its path; otherwise it is left empty.
std::vector<PortEntry> ListSerialPorts(const std::filesystem::path& portMapDirectory,
                                       std::string* portMapProblem = nullptr);

// The device behind "COM<number>" as ListSerialPorts lists it, if there is one.
std::optional<std::string> ResolvePortDevice(int number, const std::filesystem::path& portMapDirectory);

// Why the port-map link "COM<number>" is not used (it leads to no terminal, its
// virtual servo is gone, ...); empty when there is no such link or it is fine.
std::string PortMapLinkProblem(int number, const std::filesystem::path& portMapDirectory);

// Parses the port number of a "COM<n>" style name: the decimal digits after the
// first three characters; nullopt when they are not a plain positive number.
std::optional<int> PortNumberOfName(const std::string& name);

// The /sys/class/tty name for a real device (e.g. "ttyUSB0") -> its COM number.
std::optional<int> ComNumberOfTtyName(const std::string& ttyName);

}  // namespace torvane::platform
