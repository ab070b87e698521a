#pragma once
// A port that plays a script instead of a line, on a clock of its own, so
// tests see exact frames, waits and deadlines without waiting.
//
// Each write takes the next entry of `script`: chunks of bytes that arrive at
// given times after the write (echo and answer as the line would bring
// them); a write with no entry left gets silence. A read delivers what has
// arrived by its deadline and moves the clock on to the arrival, or to the
// deadline when nothing comes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "servo/Bytes.h"
#include "servo/Port.h"

namespace torvane::servo::testing {

using namespace std::chrono_literals;

inline Bytes B(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

inline Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string Hex(const Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", byte);
        text += digits;
    }
    return text;
}

struct Chunk {
    std::chrono::microseconds at;  // after the write
    Bytes bytes;
};

class ScriptedPort : public Port {
public:
    std::deque<std::vector<Chunk>> script;
    bool open = true;
    Status readFailure = Status::Ok;  // what every read reports instead of bytes
    std::set<int> refusedRates;
    std::optional<std::chrono::microseconds> latency;  // what the driver tells
    std::function<void()> duringRead;  // runs inside each read, as the window's event loop would

    std::vector<std::string> log;  // "rate N", "discard", "write <hex>", "read N"
    std::vector<Bytes> writes;
    std::vector<std::chrono::nanoseconds> waits;  // deadline - now at each read
    int bitRate = 115200;
    TimePoint now{};

    // Queues an answer that arrives all at once, right after the write.
    void Answer(const Bytes& bytes) { script.push_back({Chunk{0us, bytes}}); }
    void Silence() { script.push_back({}); }

    bool IsOpen() const override { return open; }
    TimePoint Now() const override { return now; }

    PortResult SetBitRate(int bitsPerSecond) override
    {
        if (refusedRates.count(bitsPerSecond))
            return {Status::PortError, 22, 0};
        log.push_back("rate " + std::to_string(bitsPerSecond));
        bitRate = bitsPerSecond;
        return {};
    }
    int BitRate() const override { return bitRate; }

    PortResult DiscardInput() override
    {
        if (!open)
            return {Status::PortClosed, 0, 0};
        log.push_back("discard");
        std::size_t arrived = 0;
        for (const Arrival& arrival : pending_)
            arrived += arrival.at <= now ? arrival.bytes.size() : 0;
        pending_.clear();
        return {Status::Ok, 0, arrived};
    }

    PortResult Write(std::span<const std::uint8_t> bytes, TimePoint) override
    {
        if (!open)
            return {Status::PortClosed, 0, 0};
        const Bytes frame(bytes.begin(), bytes.end());
        log.push_back("write " + Hex(frame));
        writes.push_back(frame);
        pending_.clear();
        if (!script.empty()) {
            for (const Chunk& chunk : script.front())
                pending_.push_back({now + chunk.at, chunk.bytes});
            script.pop_front();
        }
        return {Status::Ok, 0, bytes.size()};
    }

    PortResult ReadSome(std::span<std::uint8_t> into, TimePoint deadline) override
    {
        log.push_back("read " + std::to_string(into.size()));
        waits.push_back(deadline - now);
        if (duringRead)
            duringRead();
        if (!open)
            return {Status::PortClosed, 0, 0};
        if (readFailure != Status::Ok)
            return {readFailure, 5, 0};
        if (pending_.empty() || pending_.front().at > deadline) {
            now = std::max(now, deadline);
            return {};
        }
        Arrival& next = pending_.front();
        now = std::max(now, next.at);
        const std::size_t n = std::min(into.size(), next.bytes.size());
        std::copy_n(next.bytes.begin(), n, into.begin());
        next.bytes.erase(next.bytes.begin(), next.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        if (next.bytes.empty())
            pending_.pop_front();
        return {Status::Ok, 0, n};
    }

    std::optional<std::chrono::microseconds> Latency() const override { return latency; }

private:
    struct Arrival {
        TimePoint at;
        Bytes bytes;
    };
    std::deque<Arrival> pending_;
};

}  // namespace torvane::servo::testing
