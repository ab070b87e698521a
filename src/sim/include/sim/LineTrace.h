#pragma once
// What happened on a virtual servo line: every frame received, every answer
// sent, bytes dropped by the parser, and line events (unplug, wrong rate).
// Entries carry a monotonic time stamp, so tests can check the order of
// frames and answers; Format() gives the --trace line monitor's text.
//
// Plain values; the line keeps them under its lock and hands out copies.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/FrameParser.h"

namespace torvane::sim {

enum class TraceKind {
    FrameIn,  // a complete frame from the host (time: its last byte read)
    AnswerOut,  // a servo's answer (time: its last byte written to the line)
    Dropped,  // bytes the parser gave up (stray or an unfinished frame)
    Event,  // no bytes: unplug, replug, frame ignored at a wrong rate ...
};

struct TraceEntry {
    TraceKind kind = TraceKind::Event;
    std::chrono::steady_clock::time_point time;
    std::uint32_t bitRate = 0;  // the line's rate when it happened
    Bytes bytes;  // Dropped: only the first few of them
    std::string meaning;  // e.g. "position ID 1 target 7500"
    std::size_t droppedCount = 0;  // Dropped: how many bytes were given up
};

// What a frame from the host asks for, in words.
std::string DescribeFrame(const Bytes& frame);
// "0x80 0x3A 0x4C"
std::string HexBytes(const Bytes& bytes);
// One monitor line: time in ms since `origin`, direction, rate, hex, meaning.
std::string Format(const TraceEntry& entry, std::chrono::steady_clock::time_point origin);

}  // namespace torvane::sim
