#pragma once
// The machine's serial ports, found without opening any of them (opening a
// port raises its modem lines, which can reset a board on another port):
// the real devices, each with its COM<n> name by a fixed rule, and the links
// of the port-map directory, where the virtual servo puts its port. For
// each: what it is, and why this user cannot open it, when it cannot.
//
// Reads /sys, /proc and the port-map directory afresh on every call; any
// thread.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvane {

enum class PortKind { UsbAdapter, PseudoTerminal, Uart, Other };
enum class PortAccess { Usable, NotPermitted, Busy, Missing, NotSerial };

// The words scripts see for them: "usb", "pty", "uart", "other"; "usable",
// "not-permitted", "busy", "missing", "not-serial".
const char* PortKindName(PortKind kind);
const char* PortAccessName(PortAccess access);

struct PortInfo {
    std::string name{};  // the name to open it by: "COM9"
    std::string device{};  // "/dev/ttyUSB0"; empty when it is missing
    std::string link{};  // the port-map link it was found through, or empty
    PortKind kind = PortKind::Other;
    std::string description{};  // "USB adapter 0403:6001 ...", "pseudo-terminal", ...
    PortAccess access = PortAccess::Usable;  // Usable: this user can open it
    std::string problem{};  // why it cannot be opened, with the remedy; empty when it can
    std::string serialNumber{};  // a USB adapter's, where it reports one
    std::string stableName{};  // "/dev/serial/by-id/usb-...": opens the same adapter in any socket
    // The servo rates a built-in UART's clock can make; empty where no clock
    // is shown (a USB adapter's driver tells only when the port is opened).
    std::optional<std::vector<int>> rates{};
};

// The machine's serial ports, by ascending number.
// `portMapDirectory`: where the COM<n> links are; empty: the default one
// ($XDG_RUNTIME_DIR/torvane/ports, else /tmp/torvane-<uid>/ports).
std::vector<PortInfo> Ports(const std::filesystem::path& portMapDirectory = {});
// The same; `warning` tells why the port-map directory was not used (it
// exists, but another user could change it), or is left empty.
std::vector<PortInfo> Ports(const std::filesystem::path& portMapDirectory, std::string& warning);

}  // namespace torvane
