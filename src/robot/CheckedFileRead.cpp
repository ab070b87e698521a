/*
 * Reads a file into memory after walking its symbolic links by hand. Each hop opens the folder,
 * looks at the name without following it, and either moves on to the link's target or opens the
 * regular file found. The look and the open are two steps, so ReadOpened compares the open file
 * with what was seen before it reads. A problem comes back as a CheckedRead with ok false and a
 * sentence.
 */
#include "CheckedFileRead.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/FdIo.h"
#include "platform/TrustedPath.h"
#include "platform/UniqueFd.h"

namespace torvane::robot {
namespace {

namespace fs = std::filesystem;

// Eight links may be followed: the loop looks nine times, and a ninth link ends in the refusal
// after it.
constexpr int kMostLinks = 8;

CheckedRead Refusal(const std::string& why, bool missing = false)
{
    CheckedRead read;
    read.missing = missing;
    read.problem = why;
    return read;
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

CheckedRead ReadOpened(int fd, const struct stat& seen, std::size_t largest)
{
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        return Refusal(std::strerror(errno));
    // The name can come to mean another file between the look and the open, so device and inode
    // must still match.
    if (!S_ISREG(opened.st_mode) || !SameFile(opened, seen))
        return Refusal("it changed while it was opened");
    CheckedRead read;
    // One byte more than allowed: with a limit of 4, a fifth byte read shows that the file grew
    // after its size was checked.
    read.bytes.resize(largest + 1);
    std::size_t done = 0;
    while (done < read.bytes.size()) {
        const platform::IoResult got = platform::ReadOnce(fd, read.bytes.data() + done, read.bytes.size() - done);
        if (got.error != 0)
            return Refusal(std::strerror(got.error));
        if (got.count == 0)
            break;
        done += got.count;
    }
    if (done > largest)
        return Refusal("larger than " + std::to_string(largest) + " bytes");
    read.bytes.resize(done);
    read.ok = true;
    return read;
}

}  // namespace

CheckedRead ReadCheckedFile(const fs::path& path, std::size_t largest)
{
    fs::path current = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        const fs::path folder = current.has_parent_path() ? current.parent_path() : fs::path(".");
        const std::string name = current.filename().string();
        if (name.empty() || name == "." || name == "..")
            return Refusal("it names a folder, not a file");
        platform::PathProblem problem;
        const platform::UniqueFd directory = platform::OpenFolderFollowingSafeLinks(folder, problem);
        // A missing folder counts as a missing file too, so callers treat both alike.
        if (!directory)
            return Refusal(problem.text, problem.error == ENOENT);
        struct stat seen {};
        if (::fstatat(directory.Get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            // Saved at once, as building the strings below could change errno.
            const int error = errno;
            return Refusal(error == ENOENT ? "no such file" : std::strerror(error), error == ENOENT);
        }
        if (S_ISLNK(seen.st_mode)) {
            if (!platform::MayFollowLink(directory.Get(), folder, name, seen, problem))
                return Refusal(problem.text);
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(directory.Get(), name.c_str(), target, sizeof target);
            // readlinkat adds no terminator and cuts long targets silently, so a full buffer
            // counts as unreadable.
            if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
                return Refusal("cannot read the link " + current.string());
            const fs::path next(std::string(target, static_cast<std::size_t>(length)));
            // A relative target is counted from the link's own folder, not from the working
            // directory.
            current = next.is_absolute() ? next : folder / next;
            continue;
        }
        if (!S_ISREG(seen.st_mode))
            return Refusal(std::string(KindOf(seen.st_mode)) + ", not a regular file");
        if (static_cast<std::size_t>(seen.st_size) > largest)
            return Refusal("larger than " + std::to_string(largest) + " bytes");
        // Non-blocking: a FIFO put there since the look above cannot hang the read.
        const platform::UniqueFd file(
                ::openat(directory.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file)
            return Refusal(std::strerror(errno));
        return ReadOpened(file.Get(), seen, largest);
    }
    return Refusal("too many links on the way");
}

}  // namespace torvane::robot
