#pragma once
// The user a system view shows: the effective user and group IDs and the
// groups of this login, as the view's /proc/self/status has them, and
// whether a file's owner, group and mode let that user read and write it.
// The view of the machine itself shows this process; a folder of files plays
// another user (SystemView.h), so a test run as root can be one who may not
// open a port.
//
// Reads afresh on every call; reentrant.
#include <sys/types.h>

#include <optional>
#include <vector>

#include "platform/SystemView.h"

namespace torvane::platform {

struct UserIdentity {
    uid_t uid = 0;  // effective
    gid_t gid = 0;  // effective
    std::vector<gid_t> groups;  // the supplementary groups of this login
};

// nullopt when the view's /proc/self/status tells no user.
std::optional<UserIdentity> UserOf(const SystemView& view);

// By the mode bits alone (owner, else group, else others; root passes).
bool ModeLetsReadAndWrite(const UserIdentity& user, const FileOwnership& file);

}  // namespace torvane::platform
