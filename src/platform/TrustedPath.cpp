/*
 * Walks a path one level at a time from an open directory descriptor, checks what it meets, and
 * ends with an open private directory or a found device. Walk keeps the levels still to go in a
 * queue and puts a link's target at its front, so linked levels pass the same checks. Finding a
 * device does not open it: OpenFoundDevice does that later and compares it with what was found.
 * OpenFolderFollowingSafeLinks is a separate, looser walk that checks links through MayFollowLink.
 * Failures are described in the caller's PathProblem.
 */
#include "platform/TrustedPath.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

#include "platform/DeviceFacts.h"
#include "platform/PortLock.h"
#include "platform/SerialTerminal.h"

namespace torvane::platform {
namespace fs = std::filesystem;

namespace {

constexpr int kMostLinks = 40;  // as many as the kernel follows in one path

enum class Target { PrivateDirectory, Device };

std::string ModeText(mode_t mode)
{
    char text[8];
    // The mask leaves at most four octal digits, which fit the buffer: a sticky /tmp shows as
    // "1777".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool WritableByOthers(const struct stat& status) { return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The class the kernel files a character device under ("tty", "mem", "misc",
// ...), when /sys tells it; pseudo-terminals are not filed there.
std::optional<std::string> DeviceClass(dev_t device)
{
    const std::string link = CharDeviceSysDirectory(device) + "/subsystem";
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    // readlink adds no terminator and cuts silently, so a full buffer may hold half a target and
    // is treated as no answer.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return std::nullopt;
    // Only the last part of the target names the class: "../../class/tty" gives "tty".
    return fs::path(std::string(target, static_cast<std::size_t>(length))).filename().string();
}

// Drops empty parts and ".", so "/dev//./ttyS0" gives dev and ttyS0. A ".." stays a level of its
// own and is opened from the directory really reached, which after a link differs from cutting the
// text.
std::deque<std::string> Levels(const fs::path& path)
{
    std::deque<std::string> levels;
    for (const auto& part : path.relative_path()) {
        std::string name = part.string();
        if (!name.empty() && name != ".")
            levels.push_back(std::move(name));
    }
    return levels;
}

// The levels of `path` from the root; a relative path starts at the working directory.
bool AbsoluteLevels(const fs::path& path, std::deque<std::string>& levels, PathProblem& problem)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) {
        problem = {error.value(), "cannot tell where " + path.string() + " is: " + error.message()};
        return false;
    }
    levels = Levels(absolute);
    return true;
}

// One walk: the directory reached so far and the path shown in messages.
class Walk {
public:
    Walk(Target target, bool create, PathProblem& problem)
        : target_(target), create_(create), problem_(problem), user_(::geteuid())
    {}

    // Also run in mid-walk, when a link has an absolute target.
    bool StartAtRoot()
    {
        UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        if (!root || ::fstat(root.Get(), &status) != 0)
            return FailErrno("cannot open /");
        shown_ = "/";
        if (!CheckPassage(status))
            return false;
        directory_ = std::move(root);
        return true;
    }

    // Starts from a duplicate, so the caller keeps its own descriptor. The directory itself is
    // taken as given; CheckPassage applies to the levels entered from it.
    bool StartAt(int directory, const fs::path& shown)
    {
        directory_ = UniqueFd(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
        shown_ = shown;
        return directory_ ? true : FailErrno("cannot use " + shown.string());
    }

    // Walks `levels`; afterwards the last one is open (a private directory)
    // or found (a device).
    bool Through(std::deque<std::string> levels)
    {
        // Counts over the whole walk, including levels that links brought in, so a link that leads
        // to itself ends with ELOOP.
        int linksFollowed = 0;
        while (!levels.empty()) {
            const std::string name = std::move(levels.front());
            levels.pop_front();
            // Worked out anew for each level, because a link may add more: if the last level is a
            // link to "pts/3", then "pts" is a passage and "3" becomes the last.
            const bool last = levels.empty();
            struct stat status {};
            if (!StatLevel(name, last, status))
                return false;
            if (S_ISLNK(status.st_mode)) {
                if (++linksFollowed > kMostLinks)
                    return Fail(ELOOP, "too many links on the way to " + Shown(name));
                if (!FollowLink(name, last, status, levels))
                    return false;
                continue;
            }
            if (last)
                return Arrive(name, status);
            if (!Enter(name))
                return false;
        }
        // Reached when no level is left to arrive at, as with the path "/" or a link to it.
        return Fail(EISDIR, shown_.string() + " names no " + (target_ == Target::Device ? "device" : "directory"));
    }

    // This and TakeDevice hand over what Arrive stored, so they are for use after Through has
    // returned true.
    UniqueFd TakePrivateDirectory() { return std::move(opened_); }
    FoundDevice TakeDevice() { return {std::move(directory_), deviceName_, Shown(deviceName_), deviceStatus_}; }

private:
    bool Fail(int error, std::string text)
    {
        problem_ = {error, std::move(text)};
        return false;
    }

    // "<what>: <the reason of the call that just failed>"
    bool FailErrno(const std::string& what)
    {
        const int error = errno;
        return Fail(error, what + ": " + std::strerror(error));
    }

    std::string Shown(const std::string& name) const { return (shown_ / name).string(); }

    // Looks at the level without following it, so that Through sees links for itself. With create_
    // set, a missing level is made with access for the owner alone.
    bool StatLevel(const std::string& name, bool last, struct stat& status)
    {
        if (::fstatat(directory_.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
        // A missing device is an error and must not be turned into a directory.
        if (errno != ENOENT || !create_ || (target_ == Target::Device && last))
            return FailErrno("cannot open " + Shown(name));
        // EEXIST means another program made the entry in the meantime; it is looked at again and
        // checked like any other.
        if (::mkdirat(directory_.Get(), name.c_str(), 0700) != 0 && errno != EEXIST)
            return FailErrno("cannot create " + Shown(name));
        if (::fstatat(directory_.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return FailErrno("cannot open " + Shown(name));
        return true;
    }

    // A level above the last one: others may pass through it, not change it.
    bool CheckPassage(const struct stat& status)
    {
        const std::string shown = shown_.string();
        if (!S_ISDIR(status.st_mode))
            return Fail(ENOTDIR, shown + " is not a directory");
        // The owner of a directory can replace what is in it, so only this user and root are
        // accepted.
        if (status.st_uid != user_ && status.st_uid != 0)
            return Fail(EPERM, shown + " belongs to uid " + std::to_string(status.st_uid) + ", not to uid " +
                                       std::to_string(user_) + " or root");
        // The sticky bit keeps others from removing or renaming entries they do not own, so mode
        // 1777 passes while 0775 is refused.
        if (WritableByOthers(status) && !(status.st_mode & S_ISVTX))
            return Fail(EPERM, shown + " can be changed by other users (mode " + ModeText(status.st_mode) + ")");
        return true;
    }

    bool Enter(const std::string& name)
    {
        // O_PATH needs no read permission on the directory. O_NOFOLLOW makes the open fail if the
        // level was swapped for a link after StatLevel looked at it.
        UniqueFd next(::openat(directory_.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return FailErrno("cannot open " + Shown(name));
        struct stat status {};
        if (::fstat(next.Get(), &status) != 0)
            return FailErrno("cannot open " + Shown(name));
        // Set before the check so that its messages name this level; directory_ moves on only once
        // the check has passed.
        shown_ /= name;
        if (!CheckPassage(status))
            return false;
        directory_ = std::move(next);
        return true;
    }

    // Replaces a link by the levels of its target. A private directory may not itself be a link,
    // and links on the way must belong to root; a link that stands for the device may also be the
    // user's own.
    bool FollowLink(const std::string& name, bool last, const struct stat& status, std::deque<std::string>& levels)
    {
        if (last && target_ == Target::PrivateDirectory)
            return Fail(EPERM, Shown(name) + " is a symbolic link, not a real directory");
        const bool deviceLink = last && target_ == Target::Device;
        if (status.st_uid != 0 && !(deviceLink && status.st_uid == user_))
            return Fail(EPERM, Shown(name) + " is a symbolic link of uid " + std::to_string(status.st_uid) +
                                       (deviceLink ? ", not one of yours or root's" : ", not a real directory"));
        // Only a lock file that exists without a holder refuses the link. Without a lock file
        // LockOf gives None, so ordinary device links are followed.
        if (deviceLink && LockOf(directory_.Get(), name) == LinkLock::NotHeld)
            return Fail(ENOENT, Shown(name) + " was left behind by a virtual servo that has ended (its " +
                                        LockFileName(name) + " is not held)");
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(directory_.Get(), name.c_str(), target, sizeof target);
        if (length < 0)
            return FailErrno("cannot read the link " + Shown(name));
        // A full buffer may hold a cut target, which would lead somewhere else.
        if (static_cast<std::size_t>(length) >= sizeof target)
            return Fail(ENAMETOOLONG, "the link " + Shown(name) + " is too long");
        const fs::path to(std::string(target, static_cast<std::size_t>(length)));
        auto more = Levels(to);
        // The target's levels go before those still waiting: a link to "a/b" with "c" left gives
        // a, b, c. A relative target goes on from directory_, where the link lies; an absolute one
        // starts over at the root.
        levels.insert(levels.begin(), more.begin(), more.end());
        return to.is_absolute() ? StartAtRoot() : true;
    }

    // A device is only noted here, not opened. A directory is opened first and then judged by the
    // open descriptor, so the checks hold for exactly what the caller receives.
    bool Arrive(const std::string& name, const struct stat& status)
    {
        if (target_ == Target::Device) {
            if (!S_ISCHR(status.st_mode))
                return Fail(ENOTTY, Shown(name) + " is not a character device");
            // Opening some devices already acts on them (a watchdog starts
            // counting), so a device of another class is never opened.
            if (const auto deviceClass = DeviceClass(status.st_rdev); deviceClass && *deviceClass != "tty")
                return Fail(ENOTTY, Shown(name) + " is not a serial device (it is a " + *deviceClass + " device)");
            if (const auto terminal = NonSerialTerminal(status.st_rdev))
                return Fail(ENOTTY, Shown(name) + " is not a serial port (it is " + *terminal + ")");
            deviceName_ = name;
            deviceStatus_ = status;
            return true;
        }
        // Opened for reading, as an O_PATH descriptor could not list the contents. O_DIRECTORY
        // turns away anything that is not a directory.
        UniqueFd opened(::openat(directory_.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!opened)
            return FailErrno("cannot open " + Shown(name));
        struct stat own {};
        if (::fstat(opened.Get(), &own) != 0)
            return FailErrno("cannot open " + Shown(name));
        // Stricter than CheckPassage: a directory of root's is refused too, unless root is the
        // user.
        if (own.st_uid != user_)
            return Fail(EPERM, Shown(name) + " belongs to uid " + std::to_string(own.st_uid) + ", not to uid " +
                                       std::to_string(user_));
        // The sticky bit is no excuse here, since others could still add files: mode 1777 passes
        // on the way but not as the last level.
        if (WritableByOthers(own))
            return Fail(EPERM, Shown(name) + " can be written by other users (mode " + ModeText(own.st_mode) + ")");
        opened_ = std::move(opened);
        return true;
    }

    Target target_;
    bool create_;
    // Refers to the caller's object, which has to outlive the walk.
    PathProblem& problem_;
    uid_t user_;
    // Names are looked up relative to this descriptor, so renaming a level already passed does not
    // divert the walk.
    UniqueFd directory_;
    fs::path shown_;
    UniqueFd opened_;
    std::string deviceName_;
    // Holds the device's identity as found, which OpenFoundDevice compares after opening.
    struct stat deviceStatus_ {};
};

}  // namespace

// On failure the result is empty and `problem` tells why; the steps run in order and stop at the
// first that fails. `create` applies to every missing level, not only the last.
UniqueFd OpenPrivateDirectory(const fs::path& path, bool create, PathProblem& problem)
{
    Walk walk(Target::PrivateDirectory, create, problem);
    std::deque<std::string> levels;
    if (!AbsoluteLevels(path, levels, problem) || !walk.StartAtRoot() || !walk.Through(std::move(levels)))
        return {};
    return walk.TakePrivateDirectory();
}

// The result keeps the last directory open, so OpenFoundDevice can look the name up there instead
// of walking the path again.
std::optional<FoundDevice> FindDevice(const fs::path& path, PathProblem& problem)
{
    Walk walk(Target::Device, false, problem);
    std::deque<std::string> levels;
    if (!AbsoluteLevels(path, levels, problem) || !walk.StartAtRoot() || !walk.Through(std::move(levels)))
        return std::nullopt;
    return walk.TakeDevice();
}

// `shownDirectory` serves the messages only; the lookup goes through the descriptor. Levels drops
// a leading slash in `name`, so the walk still begins in `directory`.
std::optional<FoundDevice> FindDeviceIn(int directory, const fs::path& shownDirectory, const std::string& name,
                                        PathProblem& problem)
{
    Walk walk(Target::Device, false, problem);
    if (!walk.StartAt(directory, shownDirectory) || !walk.Through(Levels(fs::path(name))))
        return std::nullopt;
    return walk.TakeDevice();
}

// In a folder that is both sticky and writable by everyone, a link is followed only if it belongs
// to the caller or to the folder's owner. In a /tmp of root's with mode 1777, root's links and the
// caller's own pass, while one of another user gives EACCES.
bool MayFollowLink(int folder, const fs::path& shownFolder, const std::string& name, const struct stat& link,
                   PathProblem& problem)
{
    struct stat here {};
    if (::fstat(folder, &here) != 0) {
        const int error = errno;
        problem = {error, "cannot open " + shownFolder.string() + ": " + std::strerror(error)};
        return false;
    }
    const bool shared = (here.st_mode & S_ISVTX) && (here.st_mode & S_IWOTH);
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == here.st_uid)
        return true;
    problem = {EACCES, (shownFolder / name).string() + " is a symbolic link of uid " + std::to_string(link.st_uid) +
                               " in " + shownFolder.string() +
                               ", a folder every user may write: another user's link there is not followed"};
    return false;
}

// Owners and modes of the folders themselves are not checked on this walk, only links, so it suits
// folders that need not be private.
UniqueFd OpenFolderFollowingSafeLinks(const fs::path& path, PathProblem& problem)
{
    std::deque<std::string> levels;
    if (!AbsoluteLevels(path, levels, problem))
        return {};
    auto fail = [&](const std::string& what) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        problem = {error, what + ": " + std::strerror(error)};
        return UniqueFd();
    };
    UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    fs::path shown = "/";
    if (!folder)
        return fail("cannot open /");
    for (int linksFollowed = 0; !levels.empty();) {
        const std::string name = std::move(levels.front());
        levels.pop_front();
        struct stat status {};
        if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return fail("cannot open " + (shown / name).string());
        if (!S_ISLNK(status.st_mode)) {
            UniqueFd next(::openat(folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next)
                return fail("cannot open " + (shown / name).string());
            folder = std::move(next);
            shown /= name;
            continue;
        }
        if (++linksFollowed > kMostLinks) {
            // No call has failed at this point, and `fail` takes its reason from errno.
            errno = ELOOP;
            return fail("cannot open " + (shown / name).string());
        }
        if (!MayFollowLink(folder.Get(), shown, name, status, problem))
            return {};
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(folder.Get(), name.c_str(), target, sizeof target);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof target)
            return fail("cannot read the link " + (shown / name).string());
        const fs::path to(std::string(target, static_cast<std::size_t>(length)));
        auto more = Levels(to);
        // As in Walk, the target's levels go ahead of the remaining ones, and a relative target
        // continues from the folder that holds the link.
        levels.insert(levels.begin(), more.begin(), more.end());
        if (to.is_absolute()) {
            folder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            shown = "/";
            if (!folder)
                return fail("cannot open /");
        }
    }
    // `folder` was opened with O_PATH and cannot be read. Opening "." through it gives a readable
    // descriptor for the same directory without looking up its name again.
    UniqueFd opened(::openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened)
        return fail("cannot open " + shown.string());
    return opened;
}

// Between finding and opening, the name may have come to mean something else, so the opened file
// is compared with the one found. On a mismatch the descriptor is closed on return.
UniqueFd OpenFoundDevice(const FoundDevice& device, int flags, PathProblem& problem)
{
    const std::string& shown = device.shownPath;
    // Links were already resolved when the device was found, so a link under this name now is a
    // change and makes the open fail.
    UniqueFd fd(::openat(device.directory.Get(), device.name.c_str(), flags | O_NOFOLLOW));
    struct stat opened {};
    if (!fd || ::fstat(fd.Get(), &opened) != 0) {
        const int error = errno;
        problem = {error, "cannot open " + shown + ": " + std::strerror(error)};
        return {};
    }
    // st_rdev tells which device the node stands for; st_ino and st_dev tell whether it is the
    // same node. A new node with another inode is refused even if it stands for the same device.
    if (!S_ISCHR(opened.st_mode) || opened.st_rdev != device.status.st_rdev || opened.st_ino != device.status.st_ino ||
        opened.st_dev != device.status.st_dev) {
        problem = {ENOTTY, shown + " changed into something other than the character device it was"};
        return {};
    }
    return fd;
}

}  // namespace torvane::platform
