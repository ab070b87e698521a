/*
 * Decides from a device number, and where that does not settle it from /sys, whether a terminal is
 * something other than a serial port. The answer is a phrase for an error message, or nothing when
 * the device may be used.
 */
#include "platform/SerialTerminal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

#include "platform/DeviceFacts.h"

namespace torvane::platform {
namespace {

constexpr unsigned kVirtualConsoleMajor = 4;  // tty0..tty63; ttyS0 and up share it from minor 64
constexpr unsigned kFirstLegacySerialMinor = 64;
constexpr unsigned kAlternateTerminalMajor = 5;  // /dev/tty, /dev/console, /dev/ptmx, ...

bool Exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

// These majors belong to the Unix98 pseudo-terminal slaves.
bool IsPseudoTerminalSlave(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

std::optional<std::string> NonSerialTerminal(dev_t device)
{
    if (IsPseudoTerminalSlave(device))
        return std::nullopt;
    // The minor decides within the shared major: 4:1 is a console, while 4:64 goes on to the /sys
    // check.
    if (major(device) == kVirtualConsoleMajor && minor(device) < kFirstLegacySerialMinor)
        return "a virtual console";
    if (major(device) == kAlternateTerminalMajor) {
        switch (minor(device)) {
        case 0:
            return "the terminal of whoever opens it (/dev/tty)";
        case 1:
            return "the system console";
        case 2:
            return "the pseudo-terminal multiplexer";
        default:
            return "a terminal without a serial driver";
        }
    }
    // A serial driver files its terminals under the hardware they stand on.
    const std::string sys = CharDeviceSysDirectory(device);
    // A device without any /sys directory is let through, since nothing speaks against it.
    if (Exists(sys) && !Exists(sys + "/device"))
        return "a terminal without a serial driver";
    return std::nullopt;
}

}  // namespace torvane::platform
