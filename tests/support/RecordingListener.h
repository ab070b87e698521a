/*
 * Turns each callback into a line of text in one list, so a test can check the order of calls, and
 * keeps the details of finished transactions and refused blocks in separate lists.
 */
#pragma once
// A line listener that writes down what it is told, for tests.
#include <string>
#include <vector>

#include "ScriptedPort.h"
#include "servo/LineListener.h"

namespace torvane::servo::testing {

// Filled by position in TransactionFinished, so the order of the fields must match the list there.
// The bytes are copies.
struct Recorded {
    Bytes frame;
    Bytes received;
    Status status;
    std::chrono::nanoseconds duration;
    std::size_t replyLength;
    int bitRate;
};

class RecordingListener : public LineListener {
public:
    std::vector<std::string> events;  // "started <hex>", "finished <status>", "refused <operation>"
    std::vector<Recorded> records;
    std::vector<ParameterBlock> refusedBlocks;

    void TransactionStarted(const TransactionStart& start) override
    {
        // A frame of E0 00 gives "started E0 00".
        events.push_back("started " + Hex(Bytes(start.frame.begin(), start.frame.end())));
    }
    void TransactionFinished(const TransactionRecord& record) override
    {
        events.push_back("finished " + Describe(record.status));
        records.push_back({Bytes(record.frame.begin(), record.frame.end()),
                           Bytes(record.received.begin(), record.received.end()), record.status, record.duration,
                           record.replyLength, record.bitRate});
    }
    // Adds nothing to records: the nth "refused" event belongs to the nth entry of refusedBlocks.
    void BlockRefused(const GuardRefusal& refusal) override
    {
        events.push_back("refused " + std::string(refusal.operation));
        refusedBlocks.push_back(refusal.block);
    }
};

}  // namespace torvane::servo::testing
