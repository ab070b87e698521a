#pragma once
// What the servo core needs of a serial port: bytes in, bytes out, each wait
// bounded by a deadline, and the port's own failures told apart (not open,
// gone, failed), so a caller can say what went wrong.
//
// Implementations: PosixPort (PosixPort.h) for programs without an event
// loop; the window supplies one over its serial component, whose waits may
// run the window's event loop (so a handler can run in the middle of a call:
// the Transactor refuses what such a handler asks of the line).
//
// Time: deadlines are points on the port's clock (Now); a port may run a
// clock of its own (a test's), otherwise the steady clock.
// Threads: one thread at a time; the Transactor guarantees it.
// Ownership: whoever opened the port owns it; the core borrows it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "servo/Status.h"

namespace torvane::servo {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

struct PortResult {
    Status status = Status::Ok;  // Ok, PortClosed, PortGone or PortError
    int systemError = 0;
    std::size_t count = 0;  // bytes read or written

    bool ok() const { return status == Status::Ok; }
};

class Port {
public:
    virtual ~Port() = default;

    virtual bool IsOpen() const = 0;
    virtual TimePoint Now() const { return Clock::now(); }

    // Puts the line at this rate (8 data bits, even parity, 2 stop bits);
    // PortError when the device refuses it. A closed port remembers it.
    virtual PortResult SetBitRate(int bitsPerSecond) = 0;
    virtual int BitRate() const = 0;

    // Drops whatever the port has received and not yet read; count: how many
    // bytes that was, where the port can tell (else 0).
    virtual PortResult DiscardInput() = 0;
    // Sends all of `bytes`, or fails; waits no longer than `deadline`.
    virtual PortResult Write(std::span<const std::uint8_t> bytes, TimePoint deadline) = 0;
    // Waits until at least one byte has arrived or `deadline` has passed, then
    // reads what is there, up to `into.size()`. count 0: the deadline passed.
    virtual PortResult ReadSome(std::span<std::uint8_t> into, TimePoint deadline) = 0;

    // How long the adapter may hold received bytes before passing them on,
    // as its driver tells (a USB adapter's latency timer in sysfs); none where
    // the driver does not tell (a pseudo-terminal, many adapters).
    virtual std::optional<std::chrono::microseconds> Latency() const = 0;
};

}  // namespace torvane::servo
