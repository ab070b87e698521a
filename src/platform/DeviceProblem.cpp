/*
 * Sorts errno values from device calls into a few kinds and words them for the user. The errno
 * overload goes through the kind, and falls back on the system's own wording just for errors
 * without one: EBUSY gives the "in use" sentence, EINVAL gives strerror's text.
 */
#include "platform/DeviceProblem.h"

#include <cerrno>
#include <cstring>

namespace torvane::platform {

DeviceProblem DeviceProblemOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:
        return DeviceProblem::Missing;
    case EACCES:
        return DeviceProblem::NoPermission;
    // Kept apart from EACCES: here EPERM means the path can be changed by another user, so group
    // membership would be the wrong advice.
    case EPERM:
        return DeviceProblem::UnsafePath;
    case EBUSY:
        return DeviceProblem::Busy;
    case ENOTTY:
        return DeviceProblem::NotSerial;
    default:
        return DeviceProblem::Other;
    }
}

std::string DeviceProblemText(int error)
{
    const DeviceProblem kind = DeviceProblemOf(error);
    return kind == DeviceProblem::Other ? std::strerror(error) : DeviceProblemText(kind);
}

std::string DeviceProblemText(DeviceProblem kind)
{
    switch (kind) {
    case DeviceProblem::Missing:
        return "the device is missing (unplugged?)";
    case DeviceProblem::NoPermission:
        return "permission denied — is the user in the dialout group?";
    case DeviceProblem::UnsafePath:
        return "a folder or link on the way to the device can be changed by another user";
    case DeviceProblem::Busy:
        return "the port is in use by another program";
    case DeviceProblem::NotSerial:
        return "not a serial device";
    case DeviceProblem::Other:
        break;
    }
    // Reached for Other. With no default label above, compilers can warn when a new kind lacks its
    // text.
    return "the device failed";
}

}  // namespace torvane::platform
