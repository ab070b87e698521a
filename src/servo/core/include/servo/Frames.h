#pragma once
// The servo's command frames and what their answers carry.
//
// A frame's first byte is the command byte: a base in the top three bits and
// the servo ID in the low five. Every answer follows the echo of the whole
// frame on the half-duplex line, so the reply lengths below count the echo,
// and reply byte 0 is the first echo byte.
//
// Pure functions; any thread. The decoders read only reply positions their
// reply length guarantees; give them complete replies.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "servo/Bytes.h"
#include "servo/ParameterBlock.h"

namespace torvane::servo {

inline constexpr std::uint8_t kPositionBase = 0x80;
inline constexpr std::uint8_t kParameterReadBase = 0xA0;
inline constexpr std::uint8_t kParameterWriteBase = 0xC0;
inline constexpr std::uint8_t kIdBase = 0xE0;

// Second byte of a parameter read or write.
inline constexpr std::uint8_t kBlockSub = 0x00;
inline constexpr std::uint8_t kStretchSub = 0x01;
inline constexpr std::uint8_t kSpeedSub = 0x02;

// IDs a command may carry: 0..31, and -1 for the window's "what number",
// which makes the command byte 0xFF whatever the base.
inline constexpr int kLowestId = -1;
inline constexpr int kHighestId = 31;
// A position frame carries 0..16383 (two 7-bit bytes); 0 is the free request.
inline constexpr int kFreeRequest = 0;
inline constexpr int kLargestTarget = 16383;
// Live stretch and speed values the motion panel sends.
inline constexpr int kLargestLiveValue = 127;

inline constexpr std::size_t kIdReplyLength = 5;  // 4 echo + 1
inline constexpr std::size_t kPositionReplyLength = 6;  // 3 echo + 3
inline constexpr std::size_t kLiveReadReplyLength = 5;  // 2 echo + 3
inline constexpr std::size_t kLiveWriteReplyLength = 5;  // 3 echo + 2
inline constexpr std::size_t kBlockReplyLength = 62;  // 2 echo + 60 (read) or 60 echo + 2 (write)
// The window's block read asks for this much first: a servo that sends it is
// answering something else.
inline constexpr std::size_t kOverlongBlockReplyLength = 65;
inline constexpr std::size_t kLargestReply = 256;

constexpr bool IsCommandId(int id) { return id >= kLowestId && id <= kHighestId; }

// The low 8 bits of (base | id).
constexpr std::uint8_t CommandByte(std::uint8_t base, int id) { return static_cast<std::uint8_t>((base | id) & 0xFF); }

Bytes IdReadFrame();  // E0 00 00 00: every servo answers, whatever its ID
Bytes IdWriteFrame(int newId);  // C 01 01 01, base 0xE0 carrying the new ID
// C H L: H and L are target / 128 and target % 128 (truncating), low 8 bits each.
Bytes PositionFrame(int id, int target);
Bytes LiveReadFrame(int id, std::uint8_t sub);  // C sub, base 0xA0
Bytes LiveWriteFrame(int id, std::uint8_t sub, int value);  // C sub V, base 0xC0
Bytes BlockReadFrame(int id);  // C 00, base 0xA0
Bytes BlockWriteFrame(int id, const ParameterBlock& block);  // C 00 + 58 bytes, base 0xC0

// Reply byte 4: the servo's answer to an ID command (its low five bits are the ID).
int AnswerByteOf(std::span<const std::uint8_t> reply);
int IdOfAnswer(int answerByte);
// Reply bytes 4 and 5 of a position reply: byte 4 x 128 + byte 5, each taken whole.
int PositionOfReply(std::span<const std::uint8_t> reply);
// Reply byte 4 of a stretch or speed read.
int LiveValueOfReply(std::span<const std::uint8_t> reply);
// Reply bytes 4..61 of a block read.
ParameterBlock BlockOfReply(std::span<const std::uint8_t> reply);

// Whether what came back after `frame`, with nothing passed over, is a
// servo's answer without the frame's echo (an adapter that does not hear what
// it sends): exactly as many bytes as the answer of a `replyLength` reply,
// and not the frame's echo. An answer that begins like its frame (a
// parameter read's) counts too: one frame's length short is what such an
// adapter brings back, a line that loses exactly that much of an answer is
// far rarer; the Transactor asks only while the line has shown no echo.
bool IsAnswerWithoutEcho(std::span<const std::uint8_t> frame, std::size_t replyLength,
                         std::span<const std::uint8_t> received);

// What a frame asks, for monitors and logs: "position ID 3 -> 7500",
// "free request ID 3", "block write ID 0", "ID read".
std::string DescribeFrame(std::span<const std::uint8_t> frame);

}  // namespace torvane::servo
