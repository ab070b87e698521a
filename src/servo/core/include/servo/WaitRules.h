#pragma once
// How long an exchange waits for its answer, in two styles.
//
// Window: every read waits until its count has come or the receive time-out
// (1000 ms) has passed since it began; a block read is two transactions (65,
// then 62 bytes), so it always waits out one time-out; a longer answer is cut
// and accepted. The window's line behaviour, kept exactly.
//
// Fast, for programs without a window: the wait is derived from the wire time
// of the exchange (12 bits a character at 8E2), the servo's answer delay and
// the adapter's latency, never shorter than kShortestWait; once the echo is
// in, the answer gets that allowance afresh, so a late echo costs nothing. A
// block read is one transaction whose 62 bytes are followed by a short gap in
// which an extra byte means the answer is too long. A fixed `timeout` replaces
// the derived wait (the command line's --timeout).
//
// Pure values and functions; any thread.
#include <chrono>
#include <cstddef>
#include <optional>

namespace torvane::servo {

enum class LineStyle { Window, Fast };

struct LineRules {
    LineStyle style = LineStyle::Fast;
    std::chrono::milliseconds receiveTimeout{1000};  // Window: each read
    std::optional<std::chrono::milliseconds> timeout;  // Fast: a fixed wait for the whole reply

    static LineRules Window(std::chrono::milliseconds receiveTimeout = std::chrono::milliseconds(1000));
    static LineRules Fast(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
};

inline constexpr int kBitsPerCharacter = 12;  // start, 8 data, parity, 2 stop
// Allowed between the last echo byte and the first answer byte.
inline constexpr std::chrono::microseconds kServoAnswerDelay{1000};
// No derived wait is shorter: a busy host must still get to read the answer.
inline constexpr std::chrono::milliseconds kShortestWait{5};
// Characters of silence after a complete answer that let an extra byte show.
inline constexpr int kOverlongGapCharacters = 4;

std::chrono::nanoseconds WireTime(std::size_t characters, int bitsPerSecond);
// For `characters` still to come: their wire time + the answer delay + the
// adapter's latency, at least kShortestWait.
std::chrono::nanoseconds AnswerAllowance(std::size_t characters, int bitsPerSecond, std::chrono::microseconds latency);
// After a complete answer: a few character times + the latency, at least kShortestWait.
std::chrono::nanoseconds OverlongGap(int bitsPerSecond, std::chrono::microseconds latency);

}  // namespace torvane::servo
