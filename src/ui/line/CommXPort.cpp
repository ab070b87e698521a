/*
 * Translates the serial component's return values and exceptions into the status results of
 * servo::Port. Discarding, writing and reading first check that the port is open. A failed write
 * or read checks once more, so a port closed during the call is told from one that failed.
 */
#include "ui/line/CommXPort.h"

#include <utility>

#include "comm/CommX.h"

namespace torvane::ui {

using servo::PortResult;

using servo::Status;

std::chrono::milliseconds CommXPort::ReceiveTimeout() const
{
    return std::chrono::milliseconds(comm_.TimeOutReceive());
}

void CommXPort::RaiseRefusal()
{
    // exchange empties the slot before the throw, so the same refusal can't surface again after a
    // later operation.
    if (refusal_)
        std::rethrow_exception(std::exchange(refusal_, nullptr));
}

bool CommXPort::IsOpen() const { return comm_.IsOpen(); }

PortResult CommXPort::SetBitRate(int bitsPerSecond)
{
    try {
        comm_.SetBitRate(bitsPerSecond);
        return {};
    } catch (const comm::ECommError& error) {
        // Kept until RaiseRefusal takes it: a later success leaves it in place, a later refusal
        // replaces it.
        refusal_ = std::current_exception();
        return {Status::PortError, error.ErrorNumber(), 0};
    }
}

int CommXPort::BitRate() const { return comm_.BitRate(); }

PortResult CommXPort::DiscardInput()
{
    if (!comm_.IsOpen())
        return {Status::PortClosed, 0, 0};
    comm_.PurgeReceive();
    return {};
}

PortResult CommXPort::Write(std::span<const std::uint8_t> bytes, servo::TimePoint)
{
    if (!comm_.IsOpen())
        return {Status::PortClosed, 0, 0};
    if (!comm_.Write(bytes.data(), static_cast<int>(bytes.size())))
        return {comm_.IsOpen() ? Status::PortError : Status::PortClosed, 0, 0};
    return {Status::Ok, 0, bytes.size()};
}

PortResult CommXPort::ReadSome(std::span<std::uint8_t> into, servo::TimePoint deadline)
{
    if (!comm_.IsOpen())
        return {Status::PortClosed, 0, 0};
    // A count below into.size(), even 0, still gives Ok, so callers must compare the count.
    const int count = comm_.ReadUntil(into.data(), static_cast<int>(into.size()), deadline);
    if (count < 0)
        return {comm_.IsOpen() ? Status::PortGone : Status::PortClosed, 0, 0};
    return {Status::Ok, 0, static_cast<std::size_t>(count)};
}

}  // namespace torvane::ui
