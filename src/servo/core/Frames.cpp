/*
 * Turns servo requests into the bytes sent on the line, and replies back into values. The reply
 * readers index from the start of the whole reply, echo included, so a caller must hand them a
 * complete reply with its echo still in front; none of them checks the length. DescribeFrame goes
 * the other way, from a frame's bytes to a short text, and recognises the shapes the builders here
 * produce.
 */
#include "servo/Frames.h"

#include <algorithm>
#include <cstdio>

namespace torvane::servo {
namespace {

constexpr std::size_t kAnswerByte = 4;
// A block read frame is 2 bytes long, so its echo takes the first 2 bytes and the block's own
// bytes start at index 4.
constexpr std::size_t kBlockReplyHeader = 4;  // 2 echo bytes + 2 answer bytes
constexpr std::uint8_t kBaseMask = 0xE0;
// The first byte carries the command in its top three bits and the servo ID in its low five, so
// IDs run 0..31: 0xE5 splits into 0xE0 and ID 5.
constexpr std::uint8_t kIdMask = 0x1F;

std::uint8_t Low8(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

std::string LiveName(std::uint8_t sub)
{
    switch (sub) {
    case kBlockSub:
        return "block";
    case kStretchSub:
        return "stretch";
    case kSpeedSub:
        return "speed";
    }
    return "parameter " + std::to_string(sub);
}

}  // namespace

Bytes IdReadFrame() { return {kIdBase, 0x00, 0x00, 0x00}; }

Bytes IdWriteFrame(int newId) { return {CommandByte(kIdBase, newId), 0x01, 0x01, 0x01}; }

// The target goes out in base 128, high part first: 7500 becomes 58 and 76, since 58 * 128 + 76 =
// 7500. PositionOfReply and DescribeFrame join the parts the same way.
Bytes PositionFrame(int id, int target)
{
    return {CommandByte(kPositionBase, id), Low8(target / 128), Low8(target % 128)};
}

Bytes LiveReadFrame(int id, std::uint8_t sub) { return {CommandByte(kParameterReadBase, id), sub}; }

Bytes LiveWriteFrame(int id, std::uint8_t sub, int value)
{
    return {CommandByte(kParameterWriteBase, id), sub, Low8(value)};
}

Bytes BlockReadFrame(int id) { return {CommandByte(kParameterReadBase, id), kBlockSub}; }

Bytes BlockWriteFrame(int id, const ParameterBlock& block)
{
    Bytes frame(2 + ParameterBlock::kSize);
    frame[0] = CommandByte(kParameterWriteBase, id);
    frame[1] = kBlockSub;
    std::copy(block.Bytes().begin(), block.Bytes().end(), frame.begin() + 2);
    return frame;
}

int AnswerByteOf(std::span<const std::uint8_t> reply) { return reply[kAnswerByte]; }

int IdOfAnswer(int answerByte) { return answerByte & kIdMask; }

int PositionOfReply(std::span<const std::uint8_t> reply) { return reply[kAnswerByte] * 128 + reply[kAnswerByte + 1]; }

int LiveValueOfReply(std::span<const std::uint8_t> reply) { return reply[kAnswerByte]; }

// The reply must hold the 4 header bytes and a full block: subspan does not check the range, and
// the result of FromBytes is dereferenced without a test.
ParameterBlock BlockOfReply(std::span<const std::uint8_t> reply)
{
    return *ParameterBlock::FromBytes(reply.subspan(kBlockReplyHeader, ParameterBlock::kSize));
}

bool IsAnswerWithoutEcho(std::span<const std::uint8_t> frame, std::size_t replyLength,
                         std::span<const std::uint8_t> received)
{
    // Only a reply short by exactly the frame's length is considered: a 2-byte frame with a 5-byte
    // reply expected needs exactly 3 bytes received.
    if (frame.empty() || replyLength <= frame.size() || received.size() != replyLength - frame.size())
        return false;
    const auto echo = std::search(received.begin(), received.end(), frame.begin(), frame.end());
    if (echo == received.end())
        return true;
    return echo == received.begin() && received.size() > frame.size();
}

std::string DescribeFrame(std::span<const std::uint8_t> frame)
{
    if (frame.empty())
        return "empty frame";
    const int id = frame[0] & kIdMask;
    const std::string servo = " ID " + std::to_string(id);
    // A known command with an unexpected length or content leaves the switch and is described as
    // unknown, with its first byte and size.
    switch (frame[0] & kBaseMask) {
    case kPositionBase:
        if (frame.size() == 3) {
            const int target = frame[1] * 128 + frame[2];
            return target == kFreeRequest ? "free request" + servo
                                          : "position" + servo + " -> " + std::to_string(target);
        }
        break;
    case kParameterReadBase:
        if (frame.size() == 2)
            return LiveName(frame[1]) + " read" + servo;
        break;
    case kParameterWriteBase:
        if (frame.size() == 2 + ParameterBlock::kSize && frame[1] == kBlockSub)
            return "block write" + servo;
        if (frame.size() == 3)
            return LiveName(frame[1]) + " write" + servo + " -> " + std::to_string(frame[2]);
        break;
    case kIdBase:
        if (frame.size() == 4 && frame[1] == 0 && frame[2] == 0 && frame[3] == 0 && frame[0] == kIdBase)
            return "ID read";
        if (frame.size() == 4 && frame[1] == 1 && frame[2] == 1 && frame[3] == 1)
            return "ID write -> " + std::to_string(id);
        break;
    }
    char command[8];
    std::snprintf(command, sizeof command, "0x%02X", frame[0]);
    return std::string("unknown command ") + command + " (" + std::to_string(frame.size()) + " bytes)";
}

}  // namespace torvane::servo
