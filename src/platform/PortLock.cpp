#include "platform/PortLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace torvane::platform {

namespace {

// Someone looking at the lock holds it shared for an instant; a claim retries
// that long before it takes the lock for held.
constexpr int kClaimAttempts = 20;
constexpr auto kClaimPause = std::chrono::milliseconds(5);

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes the exclusive lock; EWOULDBLOCK when it stays held.
int LockExclusively(int fd)
{
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        std::this_thread::sleep_for(kClaimPause);
    }
    return EWOULDBLOCK;
}

}  // namespace

std::string LockFileName(const std::string& portName) { return portName + ".lock"; }

LinkLock LockOf(int directory, const std::string& portName)
{
    const std::string name = LockFileName(portName);
    struct stat seen {};
    if (::fstatat(directory, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? LinkLock::None : LinkLock::NotHeld;
    if (!S_ISREG(seen.st_mode))
        return LinkLock::NotHeld;
    UniqueFd file(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return LinkLock::NotHeld;
    if (::flock(file.Get(), LOCK_SH | LOCK_NB) == 0)
        return LinkLock::NotHeld;  // closing the file lets the shared lock go
    return errno == EWOULDBLOCK ? LinkLock::Held : LinkLock::NotHeld;
}

int PortLock::Acquire(int directory, const std::string& portName, std::unique_ptr<PortLock>& lock)
{
    const std::string name = LockFileName(portName);
    // A holder that ends removes the file it locked; whoever locked that old
    // file meanwhile must start again on the new one.
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        UniqueFd file(::openat(directory, name.c_str(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        if (!file)
            return errno == ELOOP ? EPERM : errno;
        struct stat opened {};
        if (::fstat(file.Get(), &opened) != 0)
            return errno;
        if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid())
            return EPERM;
        if (const int error = LockExclusively(file.Get()); error != 0)
            return error;
        struct stat named {};
        if (::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named))
            continue;
        UniqueFd ownDirectory(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
        if (!ownDirectory)
            return errno;
        lock.reset(new PortLock(ownDirectory.Release(), name, std::move(file)));
        return 0;
    }
    return EWOULDBLOCK;
}

PortLock::PortLock(int directory, std::string fileName, UniqueFd file)
    : directory_(directory), fileName_(std::move(fileName)), file_(std::move(file))
{}

PortLock::~PortLock()
{
    struct stat opened {
    }, named{};
    if (::fstat(file_.Get(), &opened) == 0 &&
        ::fstatat(directory_.Get(), fileName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
        ::unlinkat(directory_.Get(), fileName_.c_str(), 0);
}

}  // namespace torvane::platform
