#include "files/FileBytes.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/FdIo.h"
#include "platform/TrustedPath.h"
#include "platform/UniqueFd.h"

namespace torvane::files {
namespace {

// Links followed before a file for the user is given up on.
constexpr int kMaxLinks = 8;

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error)
{
    throw FileError(std::string(what) + " " + path.string() + ": " + std::generic_category().message(error), error);
}

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, const std::string& reason)
{
    throw FileError(std::string(what) + " " + path.string() + ": " + reason);
}

// A path that could not be walked safely, with the errno behind it when a call failed.
[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, const platform::PathProblem& problem)
{
    throw FileError(std::string(what) + " " + path.string() + ": " + problem.text, problem.error);
}

std::string TooLarge(std::size_t size, std::size_t maxBytes)
{
    return "file too large (" + std::to_string(size) + " bytes or more, at most " + std::to_string(maxBytes) +
           " expected)";
}

// A file to be replaced: its folder, held open so that every check and the
// final rename act on the same folder whatever happens to its path, and its
// name in that folder.
struct Target {
    platform::UniqueFd folder;
    std::string name;
    std::optional<mode_t> oldMode;  // the permission bits of the file replaced
};

// The folder of `file`, reached only through links its user may trust: another
// user's link in a shared folder such as /tmp is not followed. On failure no
// folder, and `problem` says why.
platform::UniqueFd OpenFolderOf(const std::filesystem::path& file, platform::PathProblem& problem)
{
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    return platform::OpenFolderFollowingSafeLinks(folder, problem);
}

bool IsPlainName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// A fresh, unused name in the folder; O_EXCL makes a clash retry.
int CreateTemporary(const Target& target, std::string& temporary)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // Cut long names so that the temporary name stays within NAME_MAX.
        temporary = "." + target.name.substr(0, 100) + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++) + "-" + std::to_string(stamp % 1000000);
        const int fd = ::openat(target.folder.Get(), temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Writes the bytes to a temporary file in the target's folder, flushes it and
// renames it over the target's name; the target is untouched on failure.
void WriteAndRename(const Target& target, const std::string& bytes, const std::filesystem::path& shown)
{
    std::string temporary;
    platform::UniqueFd fd(CreateTemporary(target, temporary));
    if (fd.Get() < 0) {
        Fail("cannot write", shown, errno);
    }
    const int folder = target.folder.Get();
    auto failAndRemove = [&](int error) {
        fd.Close();
        ::unlinkat(folder, temporary.c_str(), 0);
        Fail("cannot write", shown, error);
    };
    if (target.oldMode && ::fchmod(fd.Get(), *target.oldMode) != 0) {
        failAndRemove(errno);
    }
    if (const int error = platform::WriteAll(fd.Get(), bytes.data(), bytes.size()).error) {
        failAndRemove(error);
    }
    // On disk before the rename, so a crash cannot leave an empty file in place.
    if (::fsync(fd.Get()) != 0) {
        failAndRemove(errno);
    }
    if (const int error = fd.Close()) {
        failAndRemove(error);
    }
    if (::renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0) {
        failAndRemove(errno);
    }
    ::fsync(folder);  // the rename itself; some file systems cannot, which costs nothing but durability
}

// Where the link `current` (whose lstat is `link`) in the target's folder
// leads, when the link may be followed; empty, with `problem` set, otherwise.
std::filesystem::path LinkTarget(const Target& target, const std::filesystem::path& current, const struct stat& link,
                                 platform::PathProblem& problem)
{
    const std::filesystem::path folder = current.has_parent_path() ? current.parent_path() : ".";
    if (!platform::MayFollowLink(target.folder.Get(), folder, target.name, link, problem)) {
        return {};
    }
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(target.folder.Get(), target.name.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
        problem = {EINVAL, "cannot read the link " + current.string()};
        return {};
    }
    text.resize(static_cast<std::size_t>(length));
    const std::filesystem::path next(text);
    return next.is_absolute() ? next : folder / next;
}

// Where ReplaceOwnFile may write, or nothing; see its contract.
std::optional<Target> FindOwnTarget(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        platform::PathProblem problem;
        Target target{OpenFolderOf(current, problem), current.filename().string(), std::nullopt};
        if (target.folder.Get() < 0 || !IsPlainName(target.name)) {
            return std::nullopt;
        }
        const int folder = target.folder.Get();
        const bool folderWritable = ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
        struct stat info {};
        if (::fstatat(folder, target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Nothing there: created, but never where a link points.
            const bool create = errno == ENOENT && hop == 0 && folderWritable;
            return create ? std::optional<Target>(std::move(target)) : std::nullopt;
        }
        if (info.st_uid != ::geteuid()) {
            return std::nullopt;
        }
        if (S_ISREG(info.st_mode)) {
            // A file its user has made read-only stays as it is: its mode
            // says so even to root, whom access() lets write anything.
            if (!folderWritable || (info.st_mode & S_IWUSR) == 0 ||
                ::faccessat(folder, target.name.c_str(), W_OK, AT_EACCESS) != 0) {
                return std::nullopt;
            }
            target.oldMode = info.st_mode & 0777;
            return target;
        }
        if (!S_ISLNK(info.st_mode)) {
            return std::nullopt;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(folder, target.name.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
            return std::nullopt;
        }
        link.resize(static_cast<std::size_t>(length));
        const std::filesystem::path next(link);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return std::nullopt;
}

// Where ReplaceWholeFile writes: the folder of the file, or of the file its
// links lead to where they may be followed. Throws FileError naming `path`.
Target WholeFileTarget(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        platform::PathProblem problem;
        Target target{OpenFolderOf(current, problem), current.filename().string(), std::nullopt};
        if (target.folder.Get() < 0) {
            Fail("cannot write", path, problem);
        }
        if (!IsPlainName(target.name)) {
            Fail("cannot write", path, EISDIR);
        }
        struct stat old {};
        if (::fstatat(target.folder.Get(), target.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(old.st_mode)) {
                current = LinkTarget(target, current, old, problem);
                if (current.empty()) {
                    Fail("cannot write", path, problem);
                }
                continue;
            }
            if (S_ISDIR(old.st_mode)) {
                Fail("cannot write", path, EISDIR);
            }
            if (!S_ISREG(old.st_mode)) {
                Fail("cannot write", path, "not a regular file");
            }
            target.oldMode = old.st_mode & 0777;
        }
        return target;
    }
    Fail("cannot write", path, ELOOP);
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    // Checked before opening: opening a device (a serial port, say) can act on it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};
        }
        Fail("cannot read", path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        Fail("cannot read", path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        Fail("cannot read", path, "not a regular file");
    }
    if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        Fail("cannot read", path, TooLarge(static_cast<std::size_t>(info.st_size), maxBytes));
    }
    // Non-blocking so that a FIFO swapped in meanwhile cannot hang the program.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        Fail("cannot read", path, errno);
    }
    if (::fstat(fd.Get(), &info) != 0) {
        Fail("cannot read", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        Fail("cannot read", path, "not a regular file");
    }

    // One byte beyond the limit tells a file that has grown too large.
    std::string bytes(std::min(static_cast<std::size_t>(info.st_size), maxBytes) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes) {
                Fail("cannot read", path, TooLarge(bytes.size(), maxBytes));
            }
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 4096));
        }
        const platform::IoResult got = platform::ReadOnce(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (got.error != 0) {
            Fail("cannot read", path, got.error);
        }
        if (got.count == 0) {
            break;
        }
        done += got.count;
    }
    bytes.resize(done);
    return bytes;
}

void ReplaceWholeFile(const std::filesystem::path& path, const std::string& bytes)
{
    WriteAndRename(WholeFileTarget(path), bytes, path);
}

void CheckReplaceable(const std::filesystem::path& path)
{
    const Target target = WholeFileTarget(path);
    if (::faccessat(target.folder.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        Fail("cannot write", path, errno);
    }
}

bool ReplaceOwnFile(const std::filesystem::path& path, const std::string& bytes)
{
    const auto target = FindOwnTarget(path);
    if (!target) {
        return false;
    }
    WriteAndRename(*target, bytes, path);
    return true;
}

void CreateFileIfMissing(const std::filesystem::path& path)
{
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
}

}  // namespace torvane::files
