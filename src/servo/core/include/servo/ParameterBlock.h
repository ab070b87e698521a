#pragma once
// The servo's 58-byte parameter block as a value, with the write guard.
//
// Each byte carries one digit (0..15 as the servo writes it); a value of
// several digits is stored most significant digit first. Nothing checks the
// digits: a larger byte enters a value with its whole weight, as the servo
// sent it. Writers touch only the positions they name, so a read-modify-write
// gives every other position back byte for byte. What the positions mean is
// the parameter table's (ParameterTable.h); the rate code and the four check
// words, which are no parameters of their own, are named here.
//
// Pure values; any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace torvane::servo {

class ParameterBlock {
public:
    static constexpr std::size_t kSize = 58;

    // nullopt unless `bytes` is exactly 58 bytes long.
    static std::optional<ParameterBlock> FromBytes(std::span<const std::uint8_t> bytes);
    const std::array<std::uint8_t, kSize>& Bytes() const { return bytes_; }

    // The value of `digits` digits (1..4) from `position` on; throws
    // std::out_of_range past the block's end.
    int Value(std::size_t position, int digits) const;
    // Each digit goes in as the low 8 bits of its quotient, so a value too
    // large for its digits leaves a first digit above 15.
    void SetValue(std::size_t position, int digits, int value);

    std::uint8_t operator[](std::size_t position) const { return bytes_[position]; }
    bool operator==(const ParameterBlock&) const = default;

private:
    std::array<std::uint8_t, kSize> bytes_{};
};

// Two digits at 26..27: the servo's rate code (RateTable.h).
inline constexpr std::size_t kRateCodePosition = 26;
// Four digits each; a block may be written back only when all four lie in
// 30000..45000 (a garbled read, e.g. two servos answering at once, does not).
inline constexpr std::array<std::size_t, 4> kCheckWordPositions{38, 42, 46, 50};
inline constexpr int kLowestCheckWord = 30000;
inline constexpr int kHighestCheckWord = 45000;

bool IsBlockWritable(const ParameterBlock& block);

int RateCodeOf(const ParameterBlock& block);
void SetRateCode(ParameterBlock& block, int rateCode);

}  // namespace torvane::servo
