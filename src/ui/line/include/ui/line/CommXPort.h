#pragma once
// CommXPort: the window's serial component TCommX as the servo core's port
// (servo/Port.h), so the window's servo work runs through the core.
//
// Reads: a read waits until all the bytes it asks for have come, or until
// its deadline has passed, keeping the window alive meanwhile through the
// component's wait hook; so a window transaction is one read, as the
// component's own Read would make it. Writes hand the bytes to the component
// and return at once (its transmit worker sends them).
// Errors: a closed port is PortClosed; a read the component fails (the device
// went away or hung up) is PortGone; a write it fails is PortError. A bit
// rate the device refuses makes the component raise its ECommError; the port
// keeps that error and reports PortError, and RaiseRefusal raises it again
// for the caller, so the window shows the component's own message.
// Threads: the component's thread (the window's main thread).
// Ownership: borrows the component, which must outlive the port.
#include <chrono>
#include <exception>

#include "servo/Port.h"

namespace torvane::comm {
class TCommX;
}

namespace torvane::ui {

class CommXPort final : public servo::Port {
public:
    explicit CommXPort(comm::TCommX& comm) : comm_(comm) {}

    // The component's receive time-out: what one read of the window waits.
    std::chrono::milliseconds ReceiveTimeout() const;
    // Raises the component's error kept from a refused bit rate, once; does
    // nothing when none was refused since.
    void RaiseRefusal();

    bool IsOpen() const override;
    servo::PortResult SetBitRate(int bitsPerSecond) override;
    int BitRate() const override;
    servo::PortResult DiscardInput() override;
    servo::PortResult Write(std::span<const std::uint8_t> bytes, servo::TimePoint deadline) override;
    servo::PortResult ReadSome(std::span<std::uint8_t> into, servo::TimePoint deadline) override;
    std::optional<std::chrono::microseconds> Latency() const override { return std::nullopt; }

private:
    comm::TCommX& comm_;
    std::exception_ptr refusal_;
};

}  // namespace torvane::ui
