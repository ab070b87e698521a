/*
 * Wraps the read, write, poll and flush calls on a descriptor so that errors come back in the
 * result rather than in errno. Calls interrupted by a signal are repeated here, and WriteAll
 * builds on WriteOnce to continue after partial writes.
 */
#include "platform/FdIo.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace torvane::platform {
namespace {

timespec TimeLeft(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    // A deadline already past becomes zero, as ppoll refuses a negative time; the descriptor is
    // then still looked at once. 1.5 s left gives {1, 500000000}.
    const auto left = std::max<steady_clock::duration>(deadline - steady_clock::now(), steady_clock::duration::zero());
    const auto ns = duration_cast<nanoseconds>(left).count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

IoResult ReadOnce(int fd, void* into, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0)
            return {static_cast<std::size_t>(n), 0};
        if (errno != EINTR)
            return {0, errno};
    }
}

IoResult WriteOnce(int fd, const void* data, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::write(fd, data, size);
        if (n >= 0)
            return {static_cast<std::size_t>(n), 0};
        if (errno != EINTR)
            return {0, errno};
    }
}

IoResult WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    IoResult total;
    while (total.count < size) {
        const IoResult step = WriteOnce(fd, bytes + total.count, size - total.count);
        // The count tells how much went out before the stop, so a caller can go on from there. A
        // write of zero bytes is reported as EAGAIN, or the loop could spin forever.
        if (step.error != 0 || step.count == 0)
            return {total.count, step.error != 0 ? step.error : EAGAIN};
        total.count += step.count;
    }
    return total;
}

WaitOutcome WaitUntil(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // Worked out anew on each turn, so repeated signals cannot stretch the wait beyond the
        // deadline.
        const timespec left = TimeLeft(deadline);
        const int ready = ::ppoll(&p, 1, &left, nullptr);
        if (ready >= 0)
            return {ready == 0 ? short(0) : p.revents, 0};
        if (errno != EINTR)
            return {0, errno};
    }
}

IoResult DiscardInput(int fd)
{
    int waiting = 0;
    // The count is only informative: when it cannot be had, the flush still runs and 0 is
    // reported.
    if (::ioctl(fd, FIONREAD, &waiting) != 0)
        waiting = 0;
    if (::tcflush(fd, TCIFLUSH) != 0)
        return {0, errno};
    return {static_cast<std::size_t>(std::max(waiting, 0)), 0};
}

}  // namespace torvane::platform
