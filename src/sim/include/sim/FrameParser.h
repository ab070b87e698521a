#pragma once
// Splits the byte stream a servo receives into command frames.
//
// A frame starts with a command byte (top bit set): its top three bits are the
// command, its low five bits the servo ID. The frame's length follows from the
// command and, for parameter writes, from the sub-command in byte 1:
//
//   0x80 position           C H L                  3 bytes
//   0xA0 parameter read     C S                    2 bytes (S: 0 block, 1 stretch, 2 speed)
//   0xC0 parameter write    C 0x00 + 58 digits    60 bytes
//                           C S V                  3 bytes (S: 1 stretch, 2 speed, other)
//   0xE0 ID                 C X X X                4 bytes (X = 0x00 read, 0x01 write)
//
// Data bytes never have the top bit set, so a byte with it set always starts a
// new frame; the unfinished frame before it is dropped. A byte with the top bit
// clear outside a frame is dropped. Reset() drops an unfinished frame (the line
// calls it after an idle gap, as a servo's receiver times out).
//
// Pure: no I/O, no clock, no threads; one parser per line, used by one thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace torvane::sim {

using Bytes = std::vector<std::uint8_t>;

enum class Command : std::uint8_t { Position = 0x80, ParameterRead = 0xA0, ParameterWrite = 0xC0, Id = 0xE0 };

inline bool IsCommandByte(std::uint8_t byte) { return (byte & 0x80) != 0; }
inline Command CommandOf(std::uint8_t commandByte) { return static_cast<Command>(commandByte & 0xE0); }
inline int IdOf(std::uint8_t commandByte) { return commandByte & 0x1F; }

// Whole frame length for a frame that begins with these bytes, or nullopt
// when more bytes are needed to tell (a parameter write before its byte 1).
std::optional<std::size_t> FrameLength(const Bytes& start);

struct FeedResult {
    std::optional<Bytes> frame;  // set when this byte completed a frame
    Bytes dropped;  // bytes given up by this call (stray or unfinished)
};

class FrameParser {
public:
    FeedResult Feed(std::uint8_t byte);
    // Drops an unfinished frame and returns its bytes.
    Bytes Reset();
    bool InFrame() const { return !pending_.empty(); }

private:
    Bytes pending_;
};

}  // namespace torvane::sim
