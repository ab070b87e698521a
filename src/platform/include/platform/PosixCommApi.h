#pragma once
// CommApi over a Linux tty: termios2 (any bit rate), modem-line ioctls,
// TIOCGICOUNT for line errors and epoll + eventfd for cancellable waits.
//
// Where a device cannot do something (a pseudo-terminal has no modem lines or
// error counters, Linux has no DTR/DSR handshake and no driver queue sizes),
// the call succeeds and does nothing: that is not a failure of the port.
// Threads: as CommApi; the error-counter baseline is guarded internally.
#include <mutex>

#include "platform/CommApi.h"
#include "platform/LinuxTermios2.h"
#include "platform/SerialDevice.h"

namespace torvane::platform {

class PosixCommApi : public CommApi {
public:
    PosixCommApi();
    ~PosixCommApi() override;
    PosixCommApi(const PosixCommApi&) = delete;
    PosixCommApi& operator=(const PosixCommApi&) = delete;

    int Open(const std::string& devicePath) override;
    void Close() override;
    int Handle() const override { return fd_; }

    int SetupComm(std::int32_t inQueue, std::int32_t outQueue) override;
    int PurgeComm(std::uint32_t flags) override;
    int GetCommState(DeviceControlBlock& dcb) override;
    int SetCommState(const DeviceControlBlock& dcb) override;
    int GetCommTimeouts(CommTimeouts& timeouts) override;
    int SetCommTimeouts(const CommTimeouts& timeouts) override;
    int SetCommMask(std::uint32_t mask) override;
    int EscapeCommFunction(std::uint32_t function) override;
    std::uint32_t WaitCommEvent() override;
    void CancelWait() override;
    std::uint32_t ClearCommError(CommStatus* status) override;
    long Read(void* buffer, std::size_t count, int* error) override;
    long Write(const void* buffer, std::size_t count, int* error) override;
    int ReadableDescriptor() const override { return fd_; }
    WaitResult WaitWritable(int timeoutMs) override;
    int DrainOutput() override;

private:
    struct Counters {
        long frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
    };
    bool ReadCounters(Counters& out) const;
    // Folds new counter deltas into the pending error bits; returns the new breaks.
    long CollectLineErrors();
    int fd_ = -1;  // device_.Fd() while open
    int epollFd_ = -1;
    int wakeFd_ = -1;
    bool deviceWatched_ = false;
    std::uint32_t eventMask_ = 0;
    SerialDevice device_;
    DeviceControlBlock dcb_;
    CommTimeouts timeouts_;

    std::mutex errorLock_;
    Counters baseline_;
    bool countersSupported_ = false;
    std::uint32_t pendingErrors_ = 0;
};

}  // namespace torvane::platform
