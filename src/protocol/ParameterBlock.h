#pragma once
// The servo's 58-byte parameter block and the values it carries.
//
// Each byte carries one digit (0..15 as the servo writes it) and a value of
// several digits is stored most significant digit first. Nothing checks the
// digits: a larger byte enters a value with its whole weight, as the servo
// sent it. Changes are always read-modify-write: every function that writes
// touches only the positions it names and leaves all others byte for byte.
//
// Pure values, no I/O, no threads. DecodeBlock yields the raw stored values;
// the window's controls bring them into their ranges (kControlRanges,
// ClampToControls) before EncodeBlock takes them back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::protocol {

class ParameterBlock {
public:
    static constexpr std::size_t kSize = 58;

    // nullopt unless `bytes` is exactly 58 bytes long.
    static std::optional<ParameterBlock> FromBytes(std::string_view bytes);
    std::string ToBytes() const;

    // 16 * b[p] + b[p+1]
    int TwoDigitValue(std::size_t position) const;
    // 4096 * b[p] + 256 * b[p+1] + 16 * b[p+2] + b[p+3]
    int FourDigitValue(std::size_t position) const;

    // Each digit is stored as the low 8 bits of its quotient, so a value too
    // large for its digits leaves a first digit above 15.
    void SetTwoDigitValue(std::size_t position, int value);
    void SetFourDigitValue(std::size_t position, int value);

    std::uint8_t operator[](std::size_t position) const { return bytes_[position]; }
    bool operator==(const ParameterBlock&) const = default;

private:
    std::array<std::uint8_t, kSize> bytes_{};
};

// Where each field lives.
namespace block_position {
inline constexpr std::size_t kPunch = 6;
inline constexpr std::size_t kDeadBand = 8;
inline constexpr std::size_t kDamping = 10;
inline constexpr std::size_t kProtection = 12;
inline constexpr std::size_t kFlags = 14;
inline constexpr std::size_t kUpperLimit = 16;
inline constexpr std::size_t kLowerLimit = 20;
inline constexpr std::size_t kRateCode = 26;
inline constexpr std::size_t kTemperature = 28;
inline constexpr std::size_t kCurrent = 30;
inline constexpr std::size_t kVersion = 32;
inline constexpr std::size_t kSpeed = 34;
inline constexpr std::size_t kStretch = 36;  // stored as twice the stretch
inline constexpr std::array<std::size_t, 4> kCheckWords{38, 42, 46, 50};
inline constexpr std::size_t kOffset = 54;
}  // namespace block_position

// Bits of the flags value; the other bits are the servo's own and are kept.
inline constexpr int kReverseBit = 1 << 0;
inline constexpr int kRotationModeBit = 1 << 4;
inline constexpr int kSlaveBit = 1 << 7;

// The block's values as the window's controls show them.
struct BlockValues {
    int stretch = 0;
    int speed = 0;
    int punch = 0;
    int deadBand = 0;
    int damping = 0;
    int protection = 0;
    bool reverse = false;
    bool rotationMode = false;
    bool slave = false;
    int upperLimit = 0;
    int lowerLimit = 0;
    int temperature = 0;
    int current = 0;
    int offset = 0;   // read only by DecodeBlock; written by SetOffset
    int version = 0;  // read only; never written
    bool operator==(const BlockValues&) const = default;
};

// The range of the scroll bar that shows a value; a value outside it is
// brought to the nearest end.
struct ControlRange {
    const char* name;  // the scroll bar's name
    int BlockValues::*value;
    int min;
    int max;
};

inline constexpr std::array<ControlRange, 10> kControlRanges{{
    {"STR1", &BlockValues::stretch, 1, 127},
    {"SPD1", &BlockValues::speed, 1, 127},
    {"PUNCH", &BlockValues::punch, 1, 10},
    {"DBAND", &BlockValues::deadBand, 1, 5},
    {"DUMP", &BlockValues::damping, 1, 255},
    {"SAF", &BlockValues::protection, 10, 255},
    {"UPLIM", &BlockValues::upperLimit, 8000, 12000},
    {"LWLIM", &BlockValues::lowerLimit, 3000, 7000},
    {"TMP", &BlockValues::temperature, 0, 255},
    {"CUR", &BlockValues::current, 0, 255},
}};

// What the scroll bars hold after DecodeBlock: every ranged value clamped;
// flags, offset and version unchanged.
BlockValues ClampToControls(BlockValues values);

// The raw stored values (stretch halved, remainder dropped); no range applied.
BlockValues DecodeBlock(const ParameterBlock& block);

// Writes punch, dead band, damping, protection, the flags' bits 0, 4 and 7,
// both limiters, temperature, current, speed and twice the stretch. Every other
// position (offset, version, rate code, check words, ...) stays as it was.
void EncodeBlock(ParameterBlock& block, const BlockValues& values);

// True when all four check words lie in 30000..45000.
bool IsBlockWritable(const ParameterBlock& block);

int VersionOf(const ParameterBlock& block);
void SetOffset(ParameterBlock& block, int offset);
void SetRateCode(ParameterBlock& block, int rateCode);

}  // namespace torvane::protocol
