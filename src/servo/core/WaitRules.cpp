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
    const long long bits = static_cast<long long>(characters) * kBitsPerCharacter;
    return std::chrono::nanoseconds(bits * 1'000'000'000LL / bitsPerSecond);
}

std::chrono::nanoseconds AnswerAllowance(std::size_t characters, int bitsPerSecond, std::chrono::microseconds latency)
{
    const std::chrono::nanoseconds derived = WireTime(characters, bitsPerSecond) + kServoAnswerDelay + latency;
    return std::max<std::chrono::nanoseconds>(derived, kShortestWait);
}

std::chrono::nanoseconds OverlongGap(int bitsPerSecond, std::chrono::microseconds latency)
{
    const std::chrono::nanoseconds derived = WireTime(kOverlongGapCharacters, bitsPerSecond) + latency;
    return std::max<std::chrono::nanoseconds>(derived, kShortestWait);
}

}  // namespace torvane::servo
