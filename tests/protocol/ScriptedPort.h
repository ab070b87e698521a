#pragma once
// Test doubles for the protocol's two seams: a port that plays scripted line
// bytes and records every call, and a host that records captions.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocol/ServoHost.h"
#include "protocol/ServoPort.h"

namespace torvane::protocol::testing {

class ScriptedPort : public ServoPort {
public:
    // What the line delivers to each Read in turn (echo and answer together);
    // a Read with nothing scripted gets nothing, as after a time-out.
    std::deque<std::string> deliveries;
    bool closed = false;
    // Runs inside Read, as the window's event loop would.
    std::function<void()> duringRead;

    std::vector<std::string> log;  // "rate N", "purge", "write <bytes>", "read N"
    std::vector<std::string> writes;
    std::vector<int> readCounts;
    int bitRate = 0;

    void SetBitRate(int bitsPerSecond) override
    {
        bitRate = bitsPerSecond;
        log.push_back("rate " + std::to_string(bitsPerSecond));
    }
    void PurgeReceive() override { log.push_back("purge"); }
    void WriteString(const std::string& bytes) override
    {
        log.push_back("write " + bytes);
        writes.push_back(bytes);
    }
    int Read(char* buffer, int count) override
    {
        log.push_back("read " + std::to_string(count));
        readCounts.push_back(count);
        if (duringRead) {
            duringRead();
        }
        if (closed) {
            return -1;
        }
        std::string bytes;
        if (!deliveries.empty()) {
            bytes = deliveries.front();
            deliveries.pop_front();
        }
        const int n = std::min<int>(count, static_cast<int>(bytes.size()));
        std::memcpy(buffer, bytes.data(), static_cast<std::size_t>(n));
        return n;
    }
};

class RecordingHost : public ServoHost {
public:
    int idBoxIndex = 1;
    int rateBoxIndex = 0;
    std::vector<std::string> captions;

    int IdBoxIndex() const override { return idBoxIndex; }
    int RateBoxIndex() const override { return rateBoxIndex; }
    void SetCaption(const std::string& caption) override { captions.push_back(caption); }
};

// Bytes from a list of values, zero bytes included.
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

}  // namespace torvane::protocol::testing
