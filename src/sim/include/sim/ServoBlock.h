#pragma once
// The virtual servo's stored settings: the 58-byte parameter block, one
// 4-bit digit per byte, values of several digits most significant first.
//
// Pure values and functions, no threads, no I/O.
#include <array>
#include <cstdint>
#include <optional>

namespace torvane::sim {

using Block = std::array<std::uint8_t, 58>;

// Block positions the servo itself acts on.
constexpr int kFlagsAt = 14;  // 2 digits: bit 0 reverse, bit 4 rotation, bit 7 slave
constexpr int kForwardLimitAt = 16;  // 4 digits, highest target accepted
constexpr int kReverseLimitAt = 20;  // 4 digits, lowest target accepted
constexpr int kRateCodeAt = 26;  // 2 digits: 10, 1 or 0
constexpr int kVersionAt = 32;  // 2 digits
constexpr int kSpeedAt = 34;  // 2 digits
constexpr int kStretchAt = 36;  // 2 digits, twice the stretch
constexpr int kCheckWordAt[4] = {38, 42, 46, 50};  // 4 digits each
constexpr int kOffsetAt = 54;  // 2 digits
constexpr std::uint8_t kSlaveFlag = 0x80;

int ReadDigits(const Block& block, int at, int digits);
void WriteDigits(Block& block, int at, int digits, int value);

// A block as a servo leaves the factory: version 18, limiters 11500/3500,
// offset 220, stretch 60, speed 127, rate code 10, check words in 30000..45000.
Block DefaultBlock();

// Rate table: 115200 -> 10, 625000 -> 1, 1250000 -> 0.
std::optional<int> RateCodeOfBitRate(std::uint32_t bitsPerSecond);
std::optional<std::uint32_t> BitRateOfRateCode(int rateCode);

}  // namespace torvane::sim
