#pragma once
// The physical floor of a benchmark: an exchange done with open, ioctl,
// write, poll and read only, on the same pseudo-terminal as the code measured.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/LinuxTermios2.h"

namespace torvane::bench {

inline int BareOpen(const std::string& device, int bitsPerSecond)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + device);
    platform::KernelTermios t;
    platform::GetKernelTermios(fd, t);
    t.iflag = t.oflag = t.lflag = 0;
    t.cflag = CREAD | CLOCAL | CS8 | PARENB | CSTOPB;
    platform::SetExactBitRate(t, static_cast<std::uint32_t>(bitsPerSecond));
    platform::SetKernelTermios(fd, t);
    return fd;
}

// Purges the input, sends `frame` (bytes in a string or a vector) and waits up
// to 1 s for `replyLength` bytes; false when they do not come.
template <class Frame>
bool BareExchange(int fd, const Frame& frame, std::size_t replyLength)
{
    ::ioctl(fd, TCFLSH, TCIFLUSH);
    if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return false;
    std::array<std::uint8_t, 256> reply;
    std::size_t got = 0;
    while (got < replyLength) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        const ssize_t n = ::read(fd, reply.data() + got, replyLength - got);
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

// Puts an open descriptor at another rate, the rest of its settings kept.
inline void BareSetRate(int fd, int bitsPerSecond)
{
    platform::KernelTermios t;
    platform::GetKernelTermios(fd, t);
    platform::SetExactBitRate(t, static_cast<std::uint32_t>(bitsPerSecond));
    platform::SetKernelTermios(fd, t);
}

// Waits for `wanted` bytes into `reply` from `got` on, until `deadline`.
inline std::size_t BareReadUntil(int fd, std::array<std::uint8_t, 256>& reply, std::size_t got, std::size_t wanted,
                                 std::chrono::steady_clock::time_point deadline)
{
    while (got < wanted) {
        const long long left = std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now())
                           .count());
        timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        pollfd p{fd, POLLIN, 0};
        if (::ppoll(&p, 1, &timeout, nullptr) <= 0)
            break;
        const ssize_t n = ::read(fd, reply.data() + got, wanted - got);
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return got;
}

// A scan as a bare termios loop does it: for each rate and ID one stretch
// read (A0|ID 01), its echo awaited, then `answerWait` for the answer's 3
// bytes. Returns how many probes were answered.
inline int BareEchoAnchoredScan(int fd, const std::vector<int>& rates, int ids, std::chrono::microseconds answerWait)
{
    int answered = 0;
    for (const int rate : rates) {
        BareSetRate(fd, rate);
        for (int id = 0; id < ids; ++id) {
            const std::array<std::uint8_t, 2> frame{static_cast<std::uint8_t>(0xA0 | id), 0x01};
            ::ioctl(fd, TCFLSH, TCIFLUSH);
            if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
                continue;
            std::array<std::uint8_t, 256> reply;
            const auto now = std::chrono::steady_clock::now;
            if (BareReadUntil(fd, reply, 0, 2, now() + std::chrono::seconds(1)) < 2)
                continue;
            answered += BareReadUntil(fd, reply, 2, 5, now() + answerWait) == 5 ? 1 : 0;
        }
    }
    return answered;
}

}  // namespace torvane::bench
