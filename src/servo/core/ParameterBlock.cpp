/*
 * Holds a servo's parameter block as a fixed array of bytes and reads or writes numbers in it as
 * base-16 digits, one digit to a byte, highest first. Value and SetValue do this for the check
 * words and the rate code too, and both throw on a span outside the block.
 */
#include "servo/ParameterBlock.h"

#include <algorithm>
#include <stdexcept>

namespace torvane::servo {
namespace {

void CheckSpan(std::size_t position, int digits)
{
    if (digits < 1 || digits > 4 || position + static_cast<std::size_t>(digits) > ParameterBlock::kSize)
        throw std::out_of_range("parameter block: no " + std::to_string(digits) + " digits at position " +
                                std::to_string(position));
}

}  // namespace

std::optional<ParameterBlock> ParameterBlock::FromBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != kSize)
        return std::nullopt;
    ParameterBlock block;
    std::copy(bytes.begin(), bytes.end(), block.bytes_.begin());
    return block;
}

int ParameterBlock::Value(std::size_t position, int digits) const
{
    CheckSpan(position, digits);
    int value = 0;
    // Bytes 1, 2, 12 give (1 * 16 + 2) * 16 + 12 = 300. A byte above 15 is not refused and counts
    // in full.
    for (int i = 0; i < digits; ++i)
        value = 16 * value + bytes_[position + static_cast<std::size_t>(i)];
    return value;
}

void ParameterBlock::SetValue(std::size_t position, int digits, int value)
{
    CheckSpan(position, digits);
    // Filled from the last digit back: 300 in three digits becomes 1, 2, 12. In two digits it
    // becomes 18 and 12, which Value still reads as 300.
    for (int i = digits - 1; i >= 0; --i) {
        // The first digit keeps the whole quotient (its low 8 bits).
        const int digit = i == 0 ? value : value % 16;
        bytes_[position + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(digit & 0xFF);
        value /= 16;
    }
}

bool IsBlockWritable(const ParameterBlock& block)
{
    // A single check word outside the range makes the whole block unwritable.
    return std::all_of(kCheckWordPositions.begin(), kCheckWordPositions.end(), [&](std::size_t position) {
        const int word = block.Value(position, 4);
        return word >= kLowestCheckWord && word <= kHighestCheckWord;
    });
}

int RateCodeOf(const ParameterBlock& block) { return block.Value(kRateCodePosition, 2); }

void SetRateCode(ParameterBlock& block, int rateCode) { block.SetValue(kRateCodePosition, 2, rateCode); }

}  // namespace torvane::servo
