#pragma once
// Why a serial device could not be opened or used, as one kind whatever call
// failed: the one place where an errno becomes a reason. Each kind's sentence
// is written once, below; front ends add only their own hint.
#include <string>

namespace torvane::platform {

enum class DeviceProblem {
    Missing,  // no such device, or it went away (unplugged)
    NoPermission,  // the device's permissions keep this user out
    UnsafePath,  // a folder or link on the way could be changed by another user
    Busy,  // another program holds it
    NotSerial,  // a file, or a terminal that is no serial port
    Other,  // anything else: the system's own words say it
};

DeviceProblem DeviceProblemOf(int error);

// "the device is missing (unplugged?)", "permission denied — is the user in
// the dialout group?", ...; for Other the system's text of `error`.
std::string DeviceProblemText(int error);
std::string DeviceProblemText(DeviceProblem kind);

}  // namespace torvane::platform
