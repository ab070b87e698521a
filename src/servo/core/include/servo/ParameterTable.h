#pragma once
// The one table of the servo's parameters: one row each, with everything the
// program derives from it: where the value sits in the parameter block and
// how it is stored, the range a write may carry (the window's control range),
// the factory default, the ".SVB" file key with its read default, and the
// names a user and a script use. Encoding, decoding, range checks, the
// window's ranges, the file keys and the command line's names all come from
// here, so adding a parameter is one row (plus its controls in the window).
//
// Pure values; any thread.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "servo/ParameterBlock.h"

namespace torvane::servo {

enum class Storage : std::uint8_t {
    Number,  // the digits' value as it is
    Doubled,  // stored as twice the value; read back halved, the remainder dropped
    Flag,  // one bit (`flagMask`) of the two-digit value at `position`; 0 or 1
};

enum class Role : std::uint8_t {
    Programmed,  // written by PROGRAM with the others, and kept in ".SVB" files
    Offset,  // written on its own (the offset step or a typed offset)
    ReadOnly,  // never written
};

struct Parameter {
    std::string_view name;  // machine name for scripts and the command line: "limit-high"
    std::string_view label;  // as the user reads it: "Forward limiter"
    std::size_t position;  // first digit in the block
    int digits;  // 2 or 4 (a flag: the two digits that hold its bit)
    Storage storage;
    int flagMask;  // Storage::Flag only
    int min;  // what a write may carry: the window's control range
    int max;
    std::optional<int> factoryDefault;  // the window's values at start
    std::string_view fileKey;  // key in ".SVB" files; empty: not in the files
    int fileDefault;  // when the file lacks the key or its value is no integer
    std::string_view unit;  // empty: a plain number
    Role role;
};

// Rows in the order ".SVB" files write their keys; the rows without a file
// key come last.
inline constexpr std::array<Parameter, 15> kParameters{{
        {"stretch", "Stretch", 36, 2, Storage::Doubled, 0, 1, 127, 60, "STR", 100, "", Role::Programmed},
        {"speed", "Speed", 34, 2, Storage::Number, 0, 1, 127, 127, "SPD", 100, "", Role::Programmed},
        {"temperature", "Maximum temperature", 28, 2, Storage::Number, 0, 0, 255, 128, "TMP", 128, "",
         Role::Programmed},
        {"current", "Maximum current", 30, 2, Storage::Number, 0, 0, 255, 128, "CUR", 128, "", Role::Programmed},
        {"punch", "Punch", 6, 2, Storage::Number, 0, 1, 10, 1, "PUNCH", 5, "", Role::Programmed},
        {"deadband", "Dead band", 8, 2, Storage::Number, 0, 1, 5, 2, "DBAND", 3, "", Role::Programmed},
        {"damping", "Damping", 10, 2, Storage::Number, 0, 1, 255, 128, "DUMP", 128, "", Role::Programmed},
        {"protection", "Protection", 12, 2, Storage::Number, 0, 10, 255, 250, "SAF", 100, "", Role::Programmed},
        {"reverse", "Reverse", 14, 2, Storage::Flag, 1 << 0, 0, 1, 0, "REVERSE", 0, "", Role::Programmed},
        {"rotation", "Rotation mode", 14, 2, Storage::Flag, 1 << 4, 0, 1, 0, "KRKR", 0, "", Role::Programmed},
        {"slave", "Slave mode", 14, 2, Storage::Flag, 1 << 7, 0, 1, 0, "SLAVE", 0, "", Role::Programmed},
        {"limit-high", "Forward limiter", 16, 4, Storage::Number, 0, 8000, 12000, 11500, "LIM_L", 11500, "servo units",
         Role::Programmed},
        {"limit-low", "Reverse limiter", 20, 4, Storage::Number, 0, 3000, 7000, 3500, "LIM_R", 3500, "servo units",
         Role::Programmed},
        {"offset", "Neutral offset", 54, 2, Storage::Number, 0, 190, 250, 220, "", 0, "", Role::Offset},
        {"version", "Version", 32, 2, Storage::Number, 0, 0, 255, std::nullopt, "", 0, "", Role::ReadOnly},
}};

inline constexpr std::size_t kParameterCount = kParameters.size();

static_assert(
        [] {
            for (const Parameter& parameter : kParameters)
                if (parameter.position + static_cast<std::size_t>(parameter.digits) > ParameterBlock::kSize)
                    return false;
            return true;
        }(),
        "every parameter lies inside the block");

// The row of a machine name ("limit-high", also written "limit_high" as
// JSON keys and Python write it), or nullptr.
const Parameter* FindParameter(std::string_view name);
// The machine name with "_" for "-" ("limit_high"): the key of JSON output
// and the Python module's name.
std::string SnakeName(const Parameter& parameter);
// The row of a ".SVB" key (letter case ignored, as the files read keys), or nullptr.
const Parameter* FindParameterByFileKey(std::string_view key);
// The position of a row in kParameters; throws std::invalid_argument for
// anything that is not one of its rows.
std::size_t IndexOf(const Parameter& parameter);

// A row known to exist, for code that names one: ParameterNamed("slave").
// Evaluated while compiling, so a misspelt name does not build.
consteval const Parameter& ParameterNamed(std::string_view name)
{
    for (const Parameter& parameter : kParameters)
        if (parameter.name == name)
            return parameter;
    throw "no such parameter";
}

// Values for some or all rows.
class ParameterValues {
public:
    void Set(const Parameter& parameter, int value) { values_[IndexOf(parameter)] = value; }
    void Clear(const Parameter& parameter) { values_[IndexOf(parameter)].reset(); }
    std::optional<int> Get(const Parameter& parameter) const { return values_[IndexOf(parameter)]; }
    bool operator==(const ParameterValues&) const = default;

private:
    std::array<std::optional<int>, kParameterCount> values_{};
};

int DecodeParameter(const ParameterBlock& block, const Parameter& parameter);
// Writes one value at its positions; a flag changes only its own bit.
void EncodeParameter(ParameterBlock& block, const Parameter& parameter, int value);

// Every row's value as stored (stretch halved; no range applied).
ParameterValues DecodeBlock(const ParameterBlock& block);
// Writes every value that is set, except read-only rows; every other
// position, and the flags' other bits, stay as they were.
void EncodeBlock(ParameterBlock& block, const ParameterValues& values);

// The window's factory defaults: every row that has one.
ParameterValues FactoryDefaults();
// The values as the window's controls hold them: programmed rows brought
// into their range (a control clamps what it is given); others unchanged.
ParameterValues ClampedToControls(ParameterValues values);
// Why `values` cannot be written: the first value outside its range or of a
// read-only row, as a message ("stretch 200 is out of range 1..127");
// nullopt when all can be.
std::optional<std::string> CheckWritable(const ParameterValues& values);

int VersionOf(const ParameterBlock& block);

}  // namespace torvane::servo
