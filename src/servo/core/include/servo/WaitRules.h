#pragma once
// How long an exchange waits for its answer, in two styles.
//
// Window: every read waits until its count has come or the receive time-out
// (1000 ms) has passed since it began; a block read is two transactions (65,
// then 62 bytes), so it always waits out one time-out; a longer answer is cut
// and accepted. The window's line behaviour, kept exactly.
//
// Fast, for programs without a window: the echo of the frame is awaited for
// its wire time + kEchoAllowance, enough for any adapter; no echo by then is
// a line fault, not a missing servo. How late the echo came against its wire
// time shows how late this adapter delivers bytes (a USB adapter holds them
// in packets until its latency timer runs out); DeliveryLatency keeps that
// per line. The answer is then due when its last byte would have left the
// servo (send time + the wire time of frame and answer + the servo's answer
// delay), plus the learnt latency, plus kDeliveryMargin; never sooner than
// kShortestAnswerWait after the echo has arrived. A block read is one
// transaction whose 62 bytes are followed by a quiet gap in which an extra
// byte means the answer is too long. A fixed `timeout` replaces every
// derived wait (the command line's --timeout).
//
// Pure values and functions, and DeliveryLatency (one owner thread).
#include <array>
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
// Beyond its wire time, the echo may take this long: more than any adapter
// holds bytes back, on a busy machine too.
inline constexpr std::chrono::milliseconds kEchoAllowance{100};
// Added to every derived wait: a few character times and the host's wake-up.
inline constexpr std::chrono::microseconds kDeliveryMargin{2000};
// Once the echo is in, the answer is awaited at least this long: on a busy
// machine the host, or the peer's own process, may wake up late.
inline constexpr std::chrono::milliseconds kShortestAnswerWait{5};
// A USB adapter's packet holds this many received bytes; a fuller one leaves
// at once, so only shorter exchanges show the adapter's latency.
inline constexpr std::size_t kPacketPayload = 62;
// Characters of silence after which the line counts as quiet.
inline constexpr int kQuietGapCharacters = 4;

std::chrono::nanoseconds WireTime(std::size_t characters, int bitsPerSecond);
// After the send: the echo is missing once this has passed.
std::chrono::nanoseconds EchoWait(std::size_t frameCharacters, int bitsPerSecond);
// After the send: when the last answer byte is due, given the learnt latency.
std::chrono::nanoseconds AnswerDue(std::size_t replyCharacters, int bitsPerSecond, std::chrono::nanoseconds latency);
// Silence that shows nothing more is coming: a few character times + the
// latency + the margin.
std::chrono::nanoseconds QuietGap(int bitsPerSecond, std::chrono::nanoseconds latency);

// How late one line's adapter delivers bytes, learnt from the echoes: it
// rises at once to a larger lateness seen and falls only as the largest of
// the last kSamples, so one quick reply does not shrink it.
class DeliveryLatency {
public:
    static constexpr std::size_t kSamples = 16;

    // One echo's lateness against its wire time; capped at kEchoAllowance.
    void Learn(std::chrono::nanoseconds lateness);
    // `start` (what the driver shows) counts until kSamples echoes were seen.
    std::chrono::nanoseconds Estimate(std::chrono::nanoseconds start) const;

private:
    std::array<std::chrono::nanoseconds, kSamples> samples_{};
    std::size_t seen_ = 0;
};

}  // namespace torvane::servo
