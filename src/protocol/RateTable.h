#pragma once
// The three line rates a servo can use, indexed by the rate box's item index,
// with the code the servo stores in its parameter block for each.
#include <array>

namespace torvane::protocol {

struct LineRate {
    int bitsPerSecond;
    int rateCode;
};

inline constexpr std::array<LineRate, 3> kRateTable{{
    {115200, 10},
    {625000, 1},
    {1250000, 0},
}};

constexpr bool IsValidRateIndex(int rateIndex)
{
    return rateIndex >= 0 && rateIndex < static_cast<int>(kRateTable.size());
}

}  // namespace torvane::protocol
