/*
 * Reserves a COM name in a port-map directory with a lock file and publishes a device under it as
 * a symbolic link. Make opens the directory, clears leftovers, then tries the requested name or
 * searches for a free one. TryClaim takes the lock before TryLink creates the link; the lock then
 * stays in lock_, so Unlink and Link can take the link away and bring it back without giving up
 * the name. Links are read, made and removed relative to the descriptor in checked_.
 */
#include "PortClaim.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "platform/PortDirectory.h"
#include "platform/TrustedPath.h"
#include "sim/ServoLine.h"

namespace torvane::sim {

namespace fs = std::filesystem;

namespace {

std::string ErrnoText(int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        return "permission denied";
    return std::strerror(error);
}

// The link's target, or "" when `name` is not a link.
std::string LinkTarget(int directory, const std::string& name)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(directory, name.c_str(), target, sizeof target);
    // readlinkat neither terminates the text nor reports truncation, so a result that fills the
    // buffer may be cut short and counts as no target.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target)
        return {};
    return std::string(target, static_cast<std::size_t>(length));
}

bool IsLink(int directory, const std::string& name)
{
    struct stat status {};
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// A link that leads nowhere is nobody's port any more.
bool LeadsNowhere(int directory, const std::string& name)
{
    struct stat status {};
    // IsLink looks at the link itself, the second call follows it. Only ENOENT counts as leading
    // nowhere; a target that cannot be reached for another reason, such as missing rights, keeps
    // its link.
    return IsLink(directory, name) && ::fstatat(directory, name.c_str(), &status, 0) != 0 && errno == ENOENT;
}

std::vector<std::string> EntryNames(int directory)
{
    std::vector<std::string> names;
    // closedir also closes the descriptor given to fdopendir, so the listing works on a duplicate
    // and the caller's descriptor stays open.
    const int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing))
        names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}

bool IsPortName(const std::string& name)
{
    // Building the name again from its number admits one spelling per port: COM7 passes, COM07
    // does not.
    auto number = platform::PortNumberOfName(name);
    return number && name == "COM" + std::to_string(*number);
}

}  // namespace

std::unique_ptr<PortClaim> PortClaim::Make(const fs::path& directory, const std::string& name,
                                           const std::string& device)
{
    if (!name.empty() && !IsPortName(name))
        throw LineError("not a port name: \"" + name + "\" (use COM1, COM2, ...)");
    std::unique_ptr<PortClaim> claim(new PortClaim);
    claim->directory_ = directory;
    platform::PathProblem problem;
    claim->checked_ = platform::OpenPrivateDirectory(directory, true, problem);
    if (!claim->checked_) {
        if (problem.error == EPERM)
            throw LineError("the port-map directory " + directory.string() + " is not safe to use: " + problem.text);
        throw LineError("cannot create the port-map directory " + directory.string() + ": " + problem.text);
    }
    // Comes before any name is tried, so that a link left by a killed servo does not make its name
    // look taken.
    claim->RemoveStaleLinks();

    if (!name.empty()) {
        if (!claim->TryClaim(name, device)) {
            // The name can be refused because of a held lock or an existing link. A lock holder
            // that is unplugged has no link, which leaves the target empty.
            const std::string target = LinkTarget(claim->checked_.Get(), name);
            throw LineError("the port name " + name + " is taken: " + (directory / name).string() +
                            (target.empty() ? std::string(" (held by a running virtual servo)") : " -> " + target));
        }
        return claim;
    }
    // Listed numbers are skipped without trying their locks. The listing may be out of date by the
    // time a name is tried, so TryClaim still has the last word.
    std::set<int> inUse;
    for (const auto& entry : platform::ListSerialPorts(directory))
        inUse.insert(entry.number);
    for (int number = kFirstAutoPortNumber; number < kFirstAutoPortNumber + 1000; ++number) {
        if (!inUse.count(number) && claim->TryClaim("COM" + std::to_string(number), device))
            return claim;
    }
    throw LineError("no free port name in " + directory.string());
}

// The body runs before the members are destroyed, so the link goes while lock_ is still held.
PortClaim::~PortClaim() { Unlink(); }

bool PortClaim::TryClaim(const std::string& name, const std::string& device)
{
    const int error = platform::PortLock::Acquire(checked_.Get(), name, lock_);
    // A lock held elsewhere is an ordinary refusal that lets Make go on to the next number; other
    // errors end the search with an exception.
    if (error == EWOULDBLOCK)
        return false;
    if (error != 0)
        throw LineError("cannot lock " + (directory_ / platform::LockFileName(name)).string() + ": " +
                        ErrnoText(error));
    name_ = name;
    if (TryLink(device))
        return true;
    // Gives the name back, so that a refused attempt leaves no lock behind when Make tries the
    // next number.
    lock_.reset();
    name_.clear();
    return false;
}

// Creates the link; false when a link that still leads somewhere has the name.
bool PortClaim::TryLink(const std::string& device)
{
    // Only a dead link is cleared away. symlinkat does not replace an existing entry, so a live
    // link makes it fail with EEXIST.
    if (LeadsNowhere(checked_.Get(), name_))
        ::unlinkat(checked_.Get(), name_.c_str(), 0);
    if (::symlinkat(device.c_str(), checked_.Get(), name_.c_str()) == 0) {
        linked_ = device;
        return true;
    }
    if (errno == EEXIST)
        return false;
    throw LineError("cannot write the port-map directory " + directory_.string() + ": " + ErrnoText(errno));
}

void PortClaim::Link(const std::string& device)
{
    if (!TryLink(device))
        throw LineError("the port name " + name_ + " was taken while unplugged: " + LinkPath().string() + " -> " +
                        LinkTarget(checked_.Get(), name_));
}

void PortClaim::Unlink()
{
    // Compares the target first, so a link that someone else has put under this name stays.
    // Clearing linked_ afterwards makes a second call do nothing.
    if (!linked_.empty() && LinkTarget(checked_.Get(), name_) == linked_)
        ::unlinkat(checked_.Get(), name_.c_str(), 0);
    linked_.clear();
}

// A lock file nobody holds belongs to a servo that was killed: its link goes,
// then its lock file.
void PortClaim::RemoveStaleLinks()
{
    const std::string suffix = platform::LockFileName("");
    for (const std::string& entry : EntryNames(checked_.Get())) {
        if (entry.size() <= suffix.size() || entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string port = entry.substr(0, entry.size() - suffix.size());
        // Taking the lock proves that no running servo has the port, and holding it keeps the name
        // from being claimed during the removal. It is given up at the end of each pass.
        std::unique_ptr<platform::PortLock> stale;
        if (!IsPortName(port) || platform::PortLock::Acquire(checked_.Get(), port, stale) != 0)
            continue;
        if (IsLink(checked_.Get(), port))
            ::unlinkat(checked_.Get(), port.c_str(), 0);
    }
}

}  // namespace torvane::sim
