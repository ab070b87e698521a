#pragma once
// Watching the line: every transaction as it starts and ends, and every block
// the check-word guard kept from being written. The window hangs its "[com]"
// caption and its transaction monitor here.
//
// Threads: called on the thread that runs the transaction, while it holds the
// line; a listener must not start a transaction itself (it would be refused
// as busy). The spans in a record live only for the call: copy what you keep.
// Cost: with no listener set, nothing is recorded or timed for it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "servo/ParameterBlock.h"
#include "servo/Status.h"

namespace torvane::servo {

struct TransactionStart {
    std::chrono::system_clock::time_point time;
    std::span<const std::uint8_t> frame;
    std::size_t replyLength;  // what the transaction waits for, echo included
    int bitRate;
};

struct TransactionRecord {
    std::chrono::system_clock::time_point time;  // when it started
    std::chrono::nanoseconds duration;
    std::span<const std::uint8_t> frame;
    std::span<const std::uint8_t> received;  // every byte that arrived, echo included
    std::size_t replyLength;
    int bitRate;
    Status status;
    int systemError;
};

struct GuardRefusal {
    std::chrono::system_clock::time_point time;
    int id;
    int bitRate;
    std::string_view operation;  // "program", "rate", "offset"
    const ParameterBlock& block;  // the block as read, which was not written back
};

class LineListener {
public:
    virtual ~LineListener() = default;
    virtual void TransactionStarted(const TransactionStart&) {}
    virtual void TransactionFinished(const TransactionRecord&) {}
    virtual void BlockRefused(const GuardRefusal&) {}
};

}  // namespace torvane::servo
