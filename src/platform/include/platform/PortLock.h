#pragma once
// The lock that tells a live port-map link from one left behind.
//
// A program that publishes a port as a link "COM9" in a port-map directory
// (the virtual servo) holds an exclusive flock on a lock file beside it,
// "COM9.lock", for as long as the link is meant to exist. When that program
// is killed, the kernel drops the lock but the link and the lock file stay:
// such a link is stale, and its pseudo-terminal number may already belong to
// someone else's terminal. A link without a lock file was made by hand and is
// taken as it is.
//
// Directories are passed as descriptors of already checked directories
// (TrustedPath.h), so the lock file looked at is the one beside the link.
// Threads: PortLock objects are not shared; the free functions are reentrant.
#include <memory>
#include <string>

#include "platform/UniqueFd.h"

namespace torvane::platform {

enum class LinkLock {
    None,  // no lock file: a link made by hand
    Held,  // a live program holds it
    NotHeld,  // a lock file nobody holds (or one that cannot be checked): the link is stale
};

// "COM9" -> "COM9.lock"
std::string LockFileName(const std::string& portName);

// The state of the lock beside link `portName` in `directory`. Looking takes a
// shared lock for an instant, so it never disturbs a holder.
LinkLock LockOf(int directory, const std::string& portName);

class PortLock {
public:
    // Creates or opens the lock file of `portName` in `directory` (0600, no
    // links followed) and takes its lock. Returns 0, EWOULDBLOCK when a live
    // program holds it, or the errno of the failure (EPERM: the lock file is
    // not a regular file of this user). A lock that stays taken for about
    // 100 ms (longer than anyone looking holds it) counts as held.
    static int Acquire(int directory, const std::string& portName, std::unique_ptr<PortLock>& lock);

    // Removes the lock file, then lets the lock go.
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

private:
    PortLock(int directory, std::string fileName, UniqueFd file);
    UniqueFd directory_;
    std::string fileName_;
    UniqueFd file_;
};

}  // namespace torvane::platform
