/*
 * Keeps a servo's parameters as a block of hexadecimal digits, one digit per byte. ReadDigits and
 * WriteDigits convert between digits and numbers, DefaultBlock fills a fresh block through
 * WriteDigits, and two switches translate between bit rates and the codes kept in a block.
 */
#include "sim/ServoBlock.h"

namespace torvane::sim {

// The highest digit comes first: 2, 12, 14, 12 reads as 11500. Bytes are not masked, so each must
// be 0 to 15, and the caller keeps at + digits inside the block.
int ReadDigits(const Block& block, int at, int digits)
{
    int value = 0;
    for (int i = 0; i < digits; ++i)
        value = value * 16 + block[at + i];
    return value;
}

void WriteDigits(Block& block, int at, int digits, int value)
{
    // Filling from the last digit drops whatever does not fit: 300 in two digits is stored as 2,
    // 12, which reads back as 44.
    for (int i = digits - 1; i >= 0; --i) {
        block[at + i] = static_cast<std::uint8_t>(value & 0x0F);
        value >>= 4;
    }
}

Block DefaultBlock()
{
    Block block{};
    // Factory bytes the host leaves alone; any digits will do, these look lived-in.
    const std::uint8_t head[6] = {0, 3, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        block[i] = head[i];
    WriteDigits(block, 6, 2, 1);  // punch
    WriteDigits(block, 8, 2, 2);  // dead band
    WriteDigits(block, 10, 2, 128);  // damping
    WriteDigits(block, 12, 2, 250);  // protection
    WriteDigits(block, kFlagsAt, 2, 0);
    WriteDigits(block, kForwardLimitAt, 4, 11500);
    WriteDigits(block, kReverseLimitAt, 4, 3500);
    WriteDigits(block, 24, 2, 0);
    WriteDigits(block, kRateCodeAt, 2, 10);
    WriteDigits(block, 28, 2, 80);  // maximum temperature
    WriteDigits(block, 30, 2, 128);  // maximum current
    WriteDigits(block, kVersionAt, 2, 18);
    WriteDigits(block, kSpeedAt, 2, 127);
    WriteDigits(block, kStretchAt, 2, 120);
    const int checkWords[4] = {31234, 36000, 40960, 44321};
    for (int i = 0; i < 4; ++i)
        WriteDigits(block, kCheckWordAt[i], 4, checkWords[i]);
    WriteDigits(block, kOffsetAt, 2, 220);
    WriteDigits(block, 56, 2, 0);
    return block;
}

std::optional<int> RateCodeOfBitRate(std::uint32_t bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 115200:
        return 10;
    case 625000:
        return 1;
    case 1250000:
        return 0;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> BitRateOfRateCode(int rateCode)
{
    // Must stay the exact reverse of RateCodeOfBitRate; a rate added to one switch belongs in
    // both.
    switch (rateCode) {
    case 10:
        return 115200;
    case 1:
        return 625000;
    case 0:
        return 1250000;
    default:
        return std::nullopt;
    }
}

}  // namespace torvane::sim
