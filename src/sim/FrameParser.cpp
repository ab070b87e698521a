/*
 * Cuts a byte stream into command frames: a command byte begins a frame, FrameLength works out
 * from the first one or two bytes how long it must get, and Feed hands the frame out on reaching
 * that length.
 */
#include "sim/FrameParser.h"

namespace torvane::sim {

namespace {
constexpr std::size_t kBlockWriteLength = 60;
}

std::optional<std::size_t> FrameLength(const Bytes& start)
{
    if (start.empty())
        return std::nullopt;
    switch (CommandOf(start[0])) {
    case Command::Position:
        return 3;
    case Command::ParameterRead:
        return 2;
    case Command::Id:
        return 4;
    case Command::ParameterWrite:
        // The second byte decides the length here, so a lone first byte has no length yet and Feed
        // keeps collecting.
        if (start.size() < 2)
            return std::nullopt;
        return start[1] == 0x00 ? kBlockWriteLength : 3;
    }
    return std::nullopt;
}

FeedResult FrameParser::Feed(std::uint8_t byte)
{
    FeedResult result;
    if (IsCommandByte(byte)) {
        result.dropped = Reset();
    } else if (pending_.empty()) {
        result.dropped.push_back(byte);
        return result;
    }
    pending_.push_back(byte);
    if (auto length = FrameLength(pending_); length && pending_.size() == *length) {
        result.frame = std::move(pending_);
        pending_.clear();
    }
    return result;
}

Bytes FrameParser::Reset()
{
    Bytes dropped = std::move(pending_);
    pending_.clear();
    return dropped;
}

}  // namespace torvane::sim
