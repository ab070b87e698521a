#pragma once
// Which terminals are serial ports: a terminal with a serial driver behind it
// (a UART, a USB adapter, a modem) or a pseudo-terminal slave (the virtual
// servo's line). The console, the virtual consoles, /dev/tty (whoever opens
// it gets their own terminal) and the pseudo-terminal multiplexer are
// terminals too, but frames sent there reach a screen or another program.
//
// Reads /sys afresh on every call; reentrant.
#include <sys/types.h>

#include <optional>
#include <string>

namespace torvane::platform {

// What the terminal character device `device` is when it is no serial port
// ("the system console", ...); nothing when it is one, or when the device
// cannot be told (not filed in /sys).
std::optional<std::string> NonSerialTerminal(dev_t device);

// Unix98 pseudo-terminal slaves (/dev/pts/N).
bool IsPseudoTerminalSlave(dev_t device);

}  // namespace torvane::platform
