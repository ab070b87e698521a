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
// per line. The answer is then due when its last byte would have reached the
// host at the latest (AnswerDue): the wire time of frame and answer from the
// send, plus the latency (the learnt one, or this echo's lateness when that
// is larger), plus the answer allowance. The allowance is what the line's
// answers have shown they need beyond that (AnswerDelay): twice the largest
// lateness of its last 16 answers, plus kAnswerMargin; until an answer has
// shown one, kUntaughtAllowance. So a probe nothing answers costs what this
// line needs, at every rate and latency. A servo that has answered on this
// line at this rate before is given at least kUntaughtAllowance: its silence
// is a failure, not the news a probe brings, so waiting longer costs only
// failures, and a motion or a follow survives a busy moment. Once part of an
// answer is in, the rest is due no sooner than its own wire time, the latency
// and kDeliveryMargin after it. A block read is one transaction whose 62
// bytes are followed by a quiet gap in which an extra byte means the answer
// is too long; that gap covers the adapter's next packet: the latency the
// driver tells or an exchange taught, else kUntaughtLatency. A fixed
// `timeout` replaces every derived wait (the command line's --timeout).
//
// How a late answer is kept from passing for the next probe's: the next frame
// goes out only once this one's answer was due, after a purge, and its reply
// is anchored at the exact echo of the new frame (Transactor.h), so an answer
// still on its way, which the one wire delivers before that echo (or garbles
// against the frame, a bad echo), is passed over. Found there, by the purge
// or by a quiet wait, it counts as a late answer: the allowance after it is
// more than twice as long, and a scan asks its rate's silent IDs again
// (LineScan.h). Only an answer that begins after the next frame has left the
// wire, later than its allowance by that frame's wire time, could pass for
// the next one's. Before the rate changes the line must fall quiet, since a
// probe is the same bytes at every rate. Probes never share a write: an
// answer would collide with the next frame on the one wire.
//
// Pure values and functions, and the learners (one owner thread).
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
// An answer's allowance until the line's answers have shown their delay: a
// one-shot command on a busy machine still gets its answer, however late the
// servo's (or the virtual servo's) side wakes up, and a servo slower than
// the usual one is not missed.
inline constexpr std::chrono::milliseconds kUntaughtAllowance{5};
// Added to every answer allowance: the jitter of the servo, the adapter and
// the peer's wake-up beyond what the answers showed. The host's own wake-up
// needs none: a read that wakes late still takes what has come.
inline constexpr std::chrono::microseconds kAnswerMargin{500};
// Beyond its wire time, the echo may take this long: more than any adapter
// holds bytes back, on a busy machine too.
inline constexpr std::chrono::milliseconds kEchoAllowance{100};
// Added to the waits that only failures pay (the rest of an answer begun,
// the quiet gaps): a few character times and the host's wake-up.
inline constexpr std::chrono::microseconds kDeliveryMargin{2000};
// How long an adapter that nothing has shown may hold a packet: more than a
// USB adapter's usual latency timer (16 ms) with room to spare.
inline constexpr std::chrono::milliseconds kUntaughtLatency{40};
// A USB adapter's packet holds this many received bytes; a fuller one leaves
// at once, so only an echo delivered before a packet could fill shows the
// adapter's latency.
inline constexpr std::size_t kPacketPayload = 62;
// Before a write that counts on a silence (no servo holds the slot it
// makes), the line must stay quiet this long after the probes: a servo on a
// busy adapter, or a virtual servo on a busy machine, may answer later than
// the derived waits allow, and a silence taken too soon makes a duplicate ID.
// Writes are rare and the servo stores each for 500 ms, so the wait costs
// little there.
inline constexpr std::chrono::milliseconds kSilenceBeforeWrite{25};
// Characters of silence after which the line counts as quiet.
inline constexpr int kQuietGapCharacters = 4;

std::chrono::nanoseconds WireTime(std::size_t characters, int bitsPerSecond);
// After the send: the echo is missing once this has passed.
std::chrono::nanoseconds EchoWait(std::size_t frameCharacters, int bitsPerSecond);
// After the send: when the last answer byte is due at the latest, given the
// latency and the answer allowance (AnswerDelay::Allowance).
std::chrono::nanoseconds AnswerDue(std::size_t replyCharacters, int bitsPerSecond, std::chrono::nanoseconds latency,
                                   std::chrono::nanoseconds allowance);
// Silence that shows nothing more is coming: a few character times + the
// latency + the margin.
std::chrono::nanoseconds QuietGap(int bitsPerSecond, std::chrono::nanoseconds latency);

// The largest of the last kSamples values learnt (each within
// 0..kEchoAllowance): it rises at once to a larger value and falls only as the
// largest of the last kSamples, so one quick reply does not shrink it.
class RecentLargest {
public:
    static constexpr std::size_t kSamples = 16;

    void Learn(std::chrono::nanoseconds value);
    std::chrono::nanoseconds Largest() const;  // zero before any
    std::size_t Seen() const { return seen_; }

private:
    std::array<std::chrono::nanoseconds, kSamples> samples_{};
    std::size_t seen_ = 0;
};

// How late one line's adapter delivers bytes, learnt from the echoes.
class DeliveryLatency {
public:
    static constexpr std::size_t kSamples = RecentLargest::kSamples;

    // One echo's lateness against its wire time.
    void Learn(std::chrono::nanoseconds lateness) { echoes_.Learn(lateness); }
    // `start` (what the driver shows) counts until kSamples echoes were seen.
    std::chrono::nanoseconds Estimate(std::chrono::nanoseconds start) const;
    // An echo has shown the latency.
    bool Taught() const { return echoes_.Seen() > 0; }

private:
    RecentLargest echoes_;
};

// How much later than their due time (AnswerDue with no allowance) one
// line's answers come, learnt from the answers it gets.
class AnswerDelay {
public:
    static constexpr int kFactor = 2;

    void Learn(std::chrono::nanoseconds lateness) { answers_.Learn(lateness); }
    // kFactor x the largest lateness shown + kAnswerMargin; before any answer,
    // kUntaughtAllowance.
    std::chrono::nanoseconds Allowance() const;

private:
    RecentLargest answers_;
};

}  // namespace torvane::servo
