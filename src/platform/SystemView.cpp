/*
 * Reads files, folder listings and ownership below root_, so callers use absolute paths as if
 * root_ were "/". HostPath does that mapping for the other methods, and Resolve maps back.
 */
#include "platform/SystemView.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/UniqueFd.h"

namespace torvane::platform {
namespace fs = std::filesystem;

SystemView::SystemView(fs::path root) : root_(std::move(root))
{
    std::error_code ec;
    // Resolve compares link-free targets with root_, so root_ has to be link-free too.
    if (fs::path canonical = fs::weakly_canonical(root_, ec); !ec)
        root_ = std::move(canonical);
}

// The leading slash must go: joining root_ with an absolute path would yield that path alone.
fs::path SystemView::HostPath(const fs::path& path) const { return root_ / path.relative_path(); }

std::optional<std::string> SystemView::Read(const fs::path& path) const
{
    // Non-blocking, so a FIFO planted in a rule folder cannot hold the caller.
    UniqueFd fd(::open(HostPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!fd || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string text;
    char chunk[4096];
    while (text.size() < kLargestRead) {
        // A file longer than kLargestRead comes back cut at that length.
        const ssize_t count = ::read(fd.Get(), chunk, std::min(sizeof chunk, kLargestRead - text.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
}

std::vector<std::string> SystemView::List(const fs::path& directory) const
{
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list.
    for (fs::directory_iterator entry(HostPath(directory), ec), end; !ec && entry != end; entry.increment(ec))
        names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool SystemView::Exists(const fs::path& path) const
{
    std::error_code ec;
    // Does not follow a final link, so a dangling one still exists.
    return fs::exists(fs::symlink_status(HostPath(path), ec));
}

// With root /srv/r, a target /srv/r/etc/x gives /etc/x, while /srv/other becomes ../other and is
// refused.
std::optional<fs::path> SystemView::Resolve(const fs::path& path) const
{
    std::error_code ec;
    const fs::path target = fs::canonical(HostPath(path), ec);
    if (ec)
        return std::nullopt;
    const fs::path inside = target.lexically_relative(root_);
    if (inside.empty() || *inside.begin() == "..")
        return std::nullopt;
    return inside == "." ? fs::path("/") : "/" / inside;
}

std::optional<FileOwnership> SystemView::OwnershipOf(const fs::path& path) const
{
    // Resolving first keeps a link that leads out of root_ from being reported on.
    const auto resolved = Resolve(path);
    struct stat status {};
    if (!resolved || ::stat(HostPath(*resolved).c_str(), &status) != 0)
        return std::nullopt;
    return FileOwnership{status.st_uid, status.st_gid, status.st_mode};
}

}  // namespace torvane::platform
