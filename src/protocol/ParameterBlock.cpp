/*
 * Turns the servo's 58 raw bytes into named values and back. Bytes enter through FromBytes, the
 * digit readers and writers join or split neighbouring bytes, and the free functions apply them at
 * the fixed positions of block_position. An edit has to start from a block the servo sent, because
 * EncodeBlock, SetOffset and SetRateCode change only their own positions and leave the rest to go
 * back as it came.
 */
#include "protocol/ParameterBlock.h"

#include <algorithm>

namespace torvane::protocol {
namespace {

std::uint8_t Digit(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

void SetBit(int& flags, int bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

}  // namespace

std::optional<ParameterBlock> ParameterBlock::FromBytes(std::string_view bytes)
{
    // Refusing any other length here keeps the copy below inside the array and gives every block
    // all its digits.
    if (bytes.size() != kSize) {
        return std::nullopt;
    }
    ParameterBlock block;
    std::copy(bytes.begin(), bytes.end(), block.bytes_.begin());
    return block;
}

std::string ParameterBlock::ToBytes() const { return std::string(bytes_.begin(), bytes_.end()); }

int ParameterBlock::TwoDigitValue(std::size_t position) const
{
    // Nothing checks the position, which may be at most 56 here and 54 for four digits.
    return 16 * bytes_[position] + bytes_[position + 1];
}

int ParameterBlock::FourDigitValue(std::size_t position) const
{
    return 256 * TwoDigitValue(position) + TwoDigitValue(position + 2);
}

void ParameterBlock::SetTwoDigitValue(std::size_t position, int value)
{
    // 300 is stored as 18 and 12, which still reads back as 300; from 4096 up the first digit
    // loses its high bits.
    bytes_[position] = Digit(value / 16);
    bytes_[position + 1] = Digit(value % 16);
}

void ParameterBlock::SetFourDigitValue(std::size_t position, int value)
{
    // 9000 becomes 2, 3, 2, 8: 9000 / 4096 = 2, 808 / 256 = 3, 40 / 16 = 2, remainder 8.
    bytes_[position] = Digit(value / 4096);
    bytes_[position + 1] = Digit(value % 4096 / 256);
    bytes_[position + 2] = Digit(value % 256 / 16);
    bytes_[position + 3] = Digit(value % 16);
}

BlockValues ClampToControls(BlockValues values)
{
    for (const ControlRange& range : kControlRanges) {
        // The upper limit's lowest value, 8000, lies above the lower limit's highest, 7000, so
        // clamped limits cannot cross.
        values.*range.value = std::clamp(values.*range.value, range.min, range.max);
    }
    return values;
}

BlockValues DecodeBlock(const ParameterBlock& block)
{
    namespace at = block_position;
    const int flags = block.TwoDigitValue(at::kFlags);
    BlockValues values;
    // An odd stored value does not survive a round trip: 61 decodes to 30, which EncodeBlock
    // writes as 60.
    values.stretch = block.TwoDigitValue(at::kStretch) / 2;
    values.speed = block.TwoDigitValue(at::kSpeed);
    values.punch = block.TwoDigitValue(at::kPunch);
    values.deadBand = block.TwoDigitValue(at::kDeadBand);
    values.damping = block.TwoDigitValue(at::kDamping);
    values.protection = block.TwoDigitValue(at::kProtection);
    values.reverse = (flags & kReverseBit) != 0;
    values.rotationMode = (flags & kRotationModeBit) != 0;
    values.slave = (flags & kSlaveBit) != 0;
    values.upperLimit = block.FourDigitValue(at::kUpperLimit);
    values.lowerLimit = block.FourDigitValue(at::kLowerLimit);
    values.temperature = block.TwoDigitValue(at::kTemperature);
    values.current = block.TwoDigitValue(at::kCurrent);
    values.offset = block.TwoDigitValue(at::kOffset);
    values.version = VersionOf(block);
    return values;
}

void EncodeBlock(ParameterBlock& block, const BlockValues& values)
{
    namespace at = block_position;
    block.SetTwoDigitValue(at::kPunch, values.punch);
    block.SetTwoDigitValue(at::kDeadBand, values.deadBand);
    block.SetTwoDigitValue(at::kDamping, values.damping);
    block.SetTwoDigitValue(at::kProtection, values.protection);
    // Starting from the stored flags keeps the servo's own bits: 0x13 with all three switches off
    // becomes 0x02.
    int flags = block.TwoDigitValue(at::kFlags);
    SetBit(flags, kReverseBit, values.reverse);
    SetBit(flags, kRotationModeBit, values.rotationMode);
    SetBit(flags, kSlaveBit, values.slave);
    block.SetTwoDigitValue(at::kFlags, flags);
    block.SetFourDigitValue(at::kUpperLimit, values.upperLimit);
    block.SetFourDigitValue(at::kLowerLimit, values.lowerLimit);
    block.SetTwoDigitValue(at::kTemperature, values.temperature);
    block.SetTwoDigitValue(at::kCurrent, values.current);
    block.SetTwoDigitValue(at::kSpeed, values.speed);
    block.SetTwoDigitValue(at::kStretch, 2 * values.stretch);
}

bool IsBlockWritable(const ParameterBlock& block)
{
    return std::all_of(block_position::kCheckWords.begin(), block_position::kCheckWords.end(),
                       [&](std::size_t position) {
                           // Both ends count as inside; a single word outside, such as the 0 of a
                           // zeroed block, makes the answer false.
                           const int word = block.FourDigitValue(position);
                           return word >= 30000 && word <= 45000;
                       });
}

int VersionOf(const ParameterBlock& block) { return block.TwoDigitValue(block_position::kVersion); }

void SetOffset(ParameterBlock& block, int offset) { block.SetTwoDigitValue(block_position::kOffset, offset); }

void SetRateCode(ParameterBlock& block, int rateCode)
{
    block.SetTwoDigitValue(block_position::kRateCode, rateCode);
}

}  // namespace torvane::protocol
