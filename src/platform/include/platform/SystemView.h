#pragma once
// A read-only view of what the system shows about itself: /sys, /proc,
// /etc/group and /etc/passwd, the udev rule folders, /dev. Paths are asked
// as on the machine ("/sys/class/tty"); the view finds them under its root,
// which is "/" for the machine itself and a folder of files for a test that
// plays another machine.
//
// Only regular files are read, and no more than kLargestRead bytes of one;
// a link is followed only to a place inside the root. Nothing is written.
// Reentrant; every call reads afresh.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvane::platform {

struct FileOwnership {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;  // permission bits and file type, as stat gives them
};

class SystemView {
public:
    static constexpr std::size_t kLargestRead = 1 << 20;

    explicit SystemView(std::filesystem::path root = "/");

    // The file's text; nullopt when it is missing, unreadable or not a regular file.
    std::optional<std::string> Read(const std::filesystem::path& path) const;
    // The names in a directory, sorted; empty when it cannot be listed.
    std::vector<std::string> List(const std::filesystem::path& directory) const;
    bool Exists(const std::filesystem::path& path) const;
    // Where `path` leads once every link is followed, as a path of this view;
    // nullopt when it leads nowhere or out of the root.
    std::optional<std::filesystem::path> Resolve(const std::filesystem::path& path) const;
    // Owner, group and mode of what `path` leads to.
    std::optional<FileOwnership> OwnershipOf(const std::filesystem::path& path) const;
    // The path under the root, for calls that take a real path.
    std::filesystem::path HostPath(const std::filesystem::path& path) const;

private:
    std::filesystem::path root_;
};

}  // namespace torvane::platform
