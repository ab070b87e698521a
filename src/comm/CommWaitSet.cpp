/*
 * Gathers several wake-up reasons behind one epoll descriptor. Watch tags a descriptor with its
 * source bit, and WaitMs joins the bits of what is ready into one mask. An eventfd made here
 * carries the release signal from the transmit worker.
 */
#include "CommWaitSet.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

namespace torvane::comm {

CommWaitSet::CommWaitSet()
    : epollFd_(::epoll_create1(EPOLL_CLOEXEC)), releaseFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (epollFd_ < 0 || releaseFd_ < 0) {
        error_ = errno;
        return;
    }
    Watch(releaseFd_, kReleases);
}

CommWaitSet::~CommWaitSet()
{
    // After a failed creation one of the two may still be open, so they are tested separately.
    if (releaseFd_ >= 0)
        ::close(releaseFd_);
    if (epollFd_ >= 0)
        ::close(epollFd_);
}

void CommWaitSet::Watch(int fd, std::uint32_t source)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u32 = source;
    // Already watched (a wait inside a wait) is as good as watched now.
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event);
}

void CommWaitSet::Unwatch(int fd)
{
    // A descriptor closed meanwhile has left the set by itself.
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
}

void CommWaitSet::SignalRelease()
{
    const std::uint64_t one = 1;
    (void)::write(releaseFd_, &one, sizeof one);
}

void CommWaitSet::TakeReleaseSignal()
{
    // Reading sets the counter back to 0, so several signals make one wake-up; with none pending
    // the non-blocking read returns at once.
    std::uint64_t count = 0;
    (void)::read(releaseFd_, &count, sizeof count);
}

std::uint32_t CommWaitSet::Wait(Clock::time_point deadline)
{
    int timeoutMs = -1;
    if (deadline != Clock::time_point::max()) {
        // Rounded up, as 0.4 ms cut to 0 would end the wait before the deadline. A deadline
        // already past is clamped to 0 and just polls.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        timeoutMs = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
    }
    return WaitMs(timeoutMs);
}

std::uint32_t CommWaitSet::WaitMs(int timeoutMs)
{
    epoll_event events[4];
    int n;
    do
        n = ::epoll_wait(epollFd_, events, 4, timeoutMs);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Cannot happen with a valid set; the caller looks again without spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    std::uint32_t ready = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t source = events[i].data.u32;
        ready |= source;
        // epoll reports these two conditions without being asked for them.
        if (source == kDevice && (events[i].events & (EPOLLHUP | EPOLLERR)))
            ready |= kDeviceHungUp;
    }
    if (ready & kReleases)
        TakeReleaseSignal();
    return ready;
}

}  // namespace torvane::comm
