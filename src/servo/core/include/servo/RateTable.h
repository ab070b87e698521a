#pragma once
// The three line rates a servo can use, in the order the window's rate box
// lists them (the rate index), with the code the servo stores in its
// parameter block for each.
//
// Pure values; any thread.
#include <array>
#include <cstddef>
#include <optional>

namespace torvane::servo {

struct LineRate {
    int bitsPerSecond;
    int rateCode;
};

inline constexpr std::array<LineRate, 3> kRateTable{{
        {115200, 10},
        {625000, 1},
        {1250000, 0},
}};

constexpr std::optional<std::size_t> RateIndexOf(int bitsPerSecond)
{
    for (std::size_t i = 0; i < kRateTable.size(); ++i)
        if (kRateTable[i].bitsPerSecond == bitsPerSecond)
            return i;
    return std::nullopt;
}

constexpr std::optional<int> RateCodeOf(int bitsPerSecond)
{
    const auto index = RateIndexOf(bitsPerSecond);
    return index ? std::optional<int>(kRateTable[*index].rateCode) : std::nullopt;
}

}  // namespace torvane::servo
