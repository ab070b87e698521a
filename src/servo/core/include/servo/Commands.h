#pragma once
// The servo's commands as transactions, with the servo ID an explicit
// argument: 0..31, or -1 for the window's "what number", whose command byte
// is 0xFF whatever the base.
//
// Each command is one exchange (Transactor.h); the window's block read is
// two. The result says why a command failed; its value means something only
// on success. An ID, target or value that the frame cannot carry is refused
// with InvalidValue before anything is sent. Commands do not set the line's
// rate: the caller does (ServoSession, for every operation).
// The ID write and the block write pause 500 ms after a complete reply: the
// servo stores what it was given before it answers again.
// Threads: as the Transactor's. A caller that runs several commands as one
// operation holds the line around them.
#include <chrono>
#include <cstddef>

#include "servo/Bytes.h"
#include "servo/ParameterBlock.h"
#include "servo/Status.h"
#include "servo/Transactor.h"

namespace torvane::servo {

inline constexpr std::chrono::milliseconds kStorePause{500};

// The answer byte (its low five bits are the ID). Every servo on the line
// answers this one, whatever its ID.
Result<int> ReadServoId(Transactor& line);
// The 5-byte reply: the echo of the command byte (byte 0), which carries the
// new ID, and the servo's answer (byte 4).
Result<Bytes> WriteServoId(Transactor& line, int newId);
// Target 0..16383 (0 is the free request); the value is the position the
// servo reports (reply byte 4 x 128 + byte 5).
Result<int> SendPosition(Transactor& line, int id, int target);
Result<int> ReadStretch(Transactor& line, int id);
Result<int> ReadSpeed(Transactor& line, int id);
// Live values 0..127.
Status WriteStretch(Transactor& line, int id, int value);
Status WriteSpeed(Transactor& line, int id, int value);

// Window style: a first transaction asks for 65 bytes (an answer that long is
// refused as LongAnswer without a second one), then a second for 62. Fast
// style: one transaction for 62 that refuses a longer answer.
Result<ParameterBlock> ReadParameterBlock(Transactor& line, int id);
Status WriteParameterBlock(Transactor& line, int id, const ParameterBlock& block);

struct ProbeAnswer {
    std::size_t rateIndex;  // in kRateTable
    int bitRate;
    int answer;  // the ID read's answer byte
    int id;  // its low five bits
};

// ReadServoId at each rate of the rate table in order; the line stays at the
// first rate that answers. When none does, the line goes to
// `fallbackBitRate` and the status is the last try's.
Result<ProbeAnswer> ProbeBitRate(Transactor& line, int fallbackBitRate);

}  // namespace torvane::servo
