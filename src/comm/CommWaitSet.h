#pragma once
// CommWaitSet: the one descriptor the component's thread waits on. It polls
// readable while any watched source is ready: the device's received bytes
// (watched only while a Read waits), the workers' notifications and released
// transmit blocks. A wait hook gets this descriptor, so one socket notifier
// covers every reason to wake.
//
// Threads: the component's thread, except SignalRelease (the transmit worker).
// Ownership: owns its epoll and release descriptors; watched descriptors stay
// their owners' and must be unwatched (or closed) by them.
#include <chrono>
#include <cstdint>

namespace torvane::comm {

class CommWaitSet {
public:
    using Clock = std::chrono::steady_clock;

    // Ready sources, as returned by Wait.
    static constexpr std::uint32_t kDevice = 0x1;  // received bytes wait
    static constexpr std::uint32_t kDeviceHungUp = 0x2;  // the device reports a hang-up or error
    static constexpr std::uint32_t kNotifications = 0x4;
    static constexpr std::uint32_t kReleases = 0x8;

    CommWaitSet();
    ~CommWaitSet();
    CommWaitSet(const CommWaitSet&) = delete;
    CommWaitSet& operator=(const CommWaitSet&) = delete;

    // errno of a failed creation; 0 when the set is usable.
    int Error() const { return error_; }
    int Fd() const { return epollFd_; }

    void WatchDevice(int fd) { Watch(fd, kDevice); }
    void WatchNotifications(int fd) { Watch(fd, kNotifications); }
    void Unwatch(int fd);

    // Worker side: wakes a wait for released blocks.
    void SignalRelease();
    // Drops a release signal nobody waits for any more, so the set does not
    // stay readable outside a wait.
    void TakeReleaseSignal();

    // Blocks until a source is ready or the deadline (max(): none). Returns the
    // ready sources (0 at the deadline) and takes the release signal, so it
    // wakes nobody twice.
    std::uint32_t Wait(Clock::time_point deadline);
    // The same without blocking.
    std::uint32_t Poll() { return WaitMs(0); }

private:
    void Watch(int fd, std::uint32_t source);
    std::uint32_t WaitMs(int timeoutMs);

    int error_ = 0;
    int epollFd_ = -1;
    int releaseFd_ = -1;
};

}  // namespace torvane::comm
