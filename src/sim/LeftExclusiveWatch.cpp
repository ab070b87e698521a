/*
 * Clears a terminal's exclusive flag at the second look in a row that finds it set without a lock
 * holder, then starts counting afresh, even when clearing fails.
 */
#include "LeftExclusiveWatch.h"

#include <sys/ioctl.h>

#include "platform/DeviceFacts.h"

namespace torvane::sim {

bool LeftExclusiveWatch::Look(int slave, const std::string& device)
{
    int exclusive = 0;
    const bool leftOver =
            ::ioctl(slave, TIOCGEXCL, &exclusive) == 0 && exclusive != 0 && !platform::LockHolderOf(device).has_value();
    if (!leftOver || !seenBefore_) {
        seenBefore_ = leftOver;
        return false;
    }
    seenBefore_ = false;
    return ::ioctl(slave, TIOCNXCL) == 0;
}

}  // namespace torvane::sim
