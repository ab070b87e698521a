#pragma once
// The host's end of a virtual servo line through plain POSIX calls: opens the
// COMn link raw at 8 data bits and 2 stop bits, sets an exact rate (termios2)
// and runs one frame as a transaction: purge, write, read until the expected
// count has come or the time-out has passed.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/LinuxTermios2.h"
#include "sim/FrameParser.h"

namespace torvane::sim::test {

class RawHost {
public:
    explicit RawHost(const std::filesystem::path& port, std::uint32_t bitRate = 115200)
        : fd_(::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + port.string());
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        t.c_cflag |= CS8 | CSTOPB | PARENB | CLOCAL | CREAD;
        ::tcsetattr(fd_, TCSANOW, &t);
        SetRate(bitRate);
    }
    ~RawHost() { ::close(fd_); }
    RawHost(const RawHost&) = delete;
    RawHost& operator=(const RawHost&) = delete;

    void SetRate(std::uint32_t bitRate)
    {
        platform::KernelTermios t;
        platform::GetKernelTermios(fd_, t);
        platform::SetExactBitRate(t, bitRate);
        platform::SetKernelTermios(fd_, t);
    }

    // Everything that arrived, up to `expected` bytes, within `timeout`.
    // `readFailed` tells whether the line went away (EIO or hang-up) meanwhile.
    Bytes Transact(const Bytes& frame, std::size_t expected,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(1000))
    {
        ::tcflush(fd_, TCIFLUSH);
        if (::write(fd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            readFailed = true;
        return Collect(expected, timeout);
    }

    // Writes all of `bytes` as fast as the line takes them, as a runaway host
    // does, throwing away what comes back meanwhile; what comes back after
    // the last write is left for Collect. Throws when the line takes nothing
    // for 10 s.
    void Flood(const Bytes& bytes)
    {
        std::size_t done = 0;
        auto stalled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (done < bytes.size()) {
            if (std::chrono::steady_clock::now() > stalled)
                throw std::runtime_error("the line stopped taking bytes");
            std::uint8_t discarded[4096];
            while (::read(fd_, discarded, sizeof discarded) > 0) {}
            const ssize_t n = ::write(fd_, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 4096));
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                stalled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("the line went away");
            pollfd p{fd_, POLLOUT | POLLIN, 0};
            ::poll(&p, 1, 100);
        }
    }

    // Reads until what came ends with `tail`; false when it did not within `timeout`.
    bool CollectUntil(const Bytes& tail, std::chrono::milliseconds timeout)
    {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < tail.size() || !std::equal(tail.rbegin(), tail.rend(), got.rbegin())) {
            const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) < 0)
                return false;
            std::uint8_t byte;
            if (::read(fd_, &byte, 1) == 1)
                got.push_back(byte);
        }
        return true;
    }

    Bytes Collect(std::size_t expected, std::chrono::milliseconds timeout)
    {
        Bytes reply;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (reply.size() < expected) {
            const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            std::uint8_t buffer[256];
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, expected - reply.size()));
            if (n > 0) {
                reply.insert(reply.end(), buffer, buffer + n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                readFailed = true;
                break;
            }
        }
        return reply;
    }

    bool readFailed = false;

private:
    int fd_;
};

}  // namespace torvane::sim::test
