/*
 * Works out how long to wait on the line: the wire time of the characters, plus the adapter's
 * latency, plus a margin or allowance. Latency and answer delay come from the largest of the
 * recent samples, so one late delivery lengthens the waits until newer samples overwrite it.
 */
#include "servo/WaitRules.h"

#include <algorithm>

namespace torvane::servo {

LineRules LineRules::Window(std::chrono::milliseconds receiveTimeout)
{
    return {LineStyle::Window, receiveTimeout, std::nullopt};
}

LineRules LineRules::Fast(std::optional<std::chrono::milliseconds> timeout)
{
    return {LineStyle::Fast, std::chrono::milliseconds(1000), timeout};
}

std::chrono::nanoseconds WireTime(std::size_t characters, int bitsPerSecond)
{
    if (bitsPerSecond <= 0)
        return std::chrono::nanoseconds::zero();
    // Rounds down to whole nanoseconds: 1152 bits at 115200 bits per second give 10 ms.
    const long long bits = static_cast<long long>(characters) * kBitsPerCharacter;
    return std::chrono::nanoseconds(bits * 1'000'000'000LL / bitsPerSecond);
}

std::chrono::nanoseconds EchoWait(std::size_t frameCharacters, int bitsPerSecond)
{
    return WireTime(frameCharacters, bitsPerSecond) + kEchoAllowance;
}

std::chrono::nanoseconds AnswerDue(std::size_t replyCharacters, int bitsPerSecond, std::chrono::nanoseconds latency,
                                   std::chrono::nanoseconds allowance)
{
    return WireTime(replyCharacters, bitsPerSecond) + latency + allowance;
}

std::chrono::nanoseconds QuietGap(int bitsPerSecond, std::chrono::nanoseconds latency)
{
    return WireTime(kQuietGapCharacters, bitsPerSecond) + latency + kDeliveryMargin;
}

void RecentLargest::Learn(std::chrono::nanoseconds value)
{
    // The oldest sample is overwritten. Clamping turns a negative lateness into zero and keeps one
    // extreme measurement from stretching later waits without bound.
    samples_[seen_ % kSamples] =
            std::clamp<std::chrono::nanoseconds>(value, std::chrono::nanoseconds::zero(), kEchoAllowance);
    ++seen_;
}

std::chrono::nanoseconds RecentLargest::Largest() const { return *std::max_element(samples_.begin(), samples_.end()); }

std::chrono::nanoseconds DeliveryLatency::Estimate(std::chrono::nanoseconds start) const
{
    const std::chrono::nanoseconds learnt = echoes_.Largest();
    // Until the samples are full, `start` is a floor; after that, measurements alone decide and
    // may go below it.
    return echoes_.Seen() < kSamples ? std::max(learnt, start) : learnt;
}

std::chrono::nanoseconds AnswerDelay::Allowance() const
{
    if (answers_.Seen() == 0)
        return kUntaughtAllowance;
    return kFactor * answers_.Largest() + kAnswerMargin;
}

}  // namespace torvane::servo
