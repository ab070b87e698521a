/*
 * Works out who the process is from the text of /proc/self/status, read through a SystemView, and
 * judges from mode bits alone whether that user may read and write a file. UserOf supplies the
 * identity that ModeLetsReadAndWrite takes.
 */
#include "platform/UserIdentity.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>

namespace torvane::platform {
namespace {

// "Uid:\t1000\t1000\t1000\t1000": the numbers after the key.
std::vector<unsigned long> StatusNumbers(const std::string& status, const std::string& key)
{
    std::istringstream lines(status);
    std::vector<unsigned long> numbers;
    for (std::string line; std::getline(lines, line);) {
        // The key must start the line and be followed by its colon, so a longer key with the same
        // beginning does not match.
        if (line.rfind(key + ":", 0) != 0)
            continue;
        std::istringstream fields(line.substr(key.size() + 1));
        for (std::string field; fields >> field;) {
            unsigned long number = 0;
            const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
            // Only a field that is a number to its last character counts; "12x" is left out.
            if (error == std::errc{} && end == field.data() + field.size())
                numbers.push_back(number);
        }
    }
    return numbers;
}

}  // namespace

std::optional<UserIdentity> UserOf(const SystemView& view)
{
    const std::string status = view.Read("/proc/self/status").value_or("");
    const auto uids = StatusNumbers(status, "Uid");
    const auto gids = StatusNumbers(status, "Gid");
    // Without an effective uid and gid there is no identity; an empty "Groups" line is fine and
    // leaves the list empty.
    if (uids.size() < 2 || gids.size() < 2)
        return std::nullopt;
    // The second number is the effective one.
    UserIdentity user{static_cast<uid_t>(uids[1]), static_cast<gid_t>(gids[1]), {}};
    for (const unsigned long group : StatusNumbers(status, "Groups"))
        user.groups.push_back(static_cast<gid_t>(group));
    return user;
}

bool ModeLetsReadAndWrite(const UserIdentity& user, const FileOwnership& file)
{
    if (user.uid == 0)
        return true;
    const bool inGroup =
            user.gid == file.gid || std::find(user.groups.begin(), user.groups.end(), file.gid) != user.groups.end();
    // Only the first class that fits is judged, as the kernel does: an owner facing mode 0060 is
    // refused even when in the file's group. With 0660, a group member needs 0060 and gets it.
    const mode_t needed = user.uid == file.uid ? (S_IRUSR | S_IWUSR)
                          : inGroup            ? (S_IRGRP | S_IWGRP)
                                               : (S_IROTH | S_IWOTH);
    return (file.mode & needed) == needed;
}

}  // namespace torvane::platform
