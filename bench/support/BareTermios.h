#pragma once
// The physical floor of a benchmark: an exchange done with open, ioctl,
// write, poll and read only, on the same pseudo-terminal as the code measured.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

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

}  // namespace torvane::bench
