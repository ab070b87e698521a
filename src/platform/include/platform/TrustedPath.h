#pragma once
// Paths walked one level at a time, so that what is checked is what is used.
//
// Every level is opened relative to the level above it without following
// links (openat with O_NOFOLLOW) and checked on the descriptor itself:
//  - a level above the last must be a directory owned by this user or by
//    root that nobody else can write to (a shared directory such as /tmp
//    passes only with its sticky bit);
//  - a link is followed only when root owns it (a system path such as
//    /var/run), or, for the device itself, when this user or root owns it (a
//    "COM9" link of the port-map directory, /dev/serial/by-id/...). A device
//    link whose lock file exists but is not held was left by a program that
//    has ended (PortLock.h) and is not followed;
//  - a private directory (the port-map directory) must be a real directory
//    owned by this user that nobody else can write to;
//  - a device must be a character device, before it is opened and again on
//    the opened descriptor, and of the kernel's terminal class where /sys
//    files it (pseudo-terminals are not filed there; the open's own checks
//    cover them).
// A refusal comes with an errno and a sentence naming the level and why:
// EPERM when a level fails the rules above, ENOTTY when a device is not a
// character device, ENOENT when a stale link stands in the way, else the
// errno of the failed call.
//
// Reentrant; every call opens its own descriptors.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace torvane::platform {

struct PathProblem {
    int error = 0;
    std::string text;  // e.g. "/tmp/torvane-1000 belongs to uid 1001, not to uid 1000"
};

// Opens the private directory `path` for reading (O_RDONLY | O_DIRECTORY).
// With `create`, levels that are missing are made, mode 0700.
UniqueFd OpenPrivateDirectory(const std::filesystem::path& path, bool create, PathProblem& problem);

// A character device found at the end of a walk: its name in `directory`.
struct FoundDevice {
    UniqueFd directory;
    std::string name;
    std::string shownPath;  // the path the walk took, for messages
    struct stat status {};
};

// Walks to the device `path` (absolute, or relative to the working directory).
std::optional<FoundDevice> FindDevice(const std::filesystem::path& path, PathProblem& problem);
// Walks to the device `name` inside the checked directory `directory`
// (`shownDirectory` is its path for messages).
std::optional<FoundDevice> FindDeviceIn(int directory, const std::filesystem::path& shownDirectory,
                                        const std::string& name, PathProblem& problem);

// Opens what FindDevice found with `flags` | O_NOFOLLOW, and checks that the
// descriptor is that same character device.
UniqueFd OpenFoundDevice(const FoundDevice& device, int flags, PathProblem& problem);

// The kernel's protected_symlinks rule, applied by the program itself since
// not every machine has it on: the link `name` (whose lstat is `link`) in
// `folder` is followed unless the folder is sticky and every user may write
// it (/tmp) and the link belongs neither to this user nor to the folder's
// owner. Otherwise false, and `problem` (EACCES) names the link and its owner.
bool MayFollowLink(int folder, const std::filesystem::path& shownFolder, const std::string& name,
                   const struct stat& link, PathProblem& problem);

// Opens the folder `path` (absolute, or relative to the working directory)
// for reading, following on the way only links MayFollowLink allows: a file
// written there is where its user meant it to be, not where another user's
// link in a shared folder leads.
UniqueFd OpenFolderFollowingSafeLinks(const std::filesystem::path& path, PathProblem& problem);

}  // namespace torvane::platform
