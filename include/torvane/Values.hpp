#pragma once
// What a servo takes: its IDs and line rates, its parameters as the one
// parameter table of the library has them, positions and angles. Every value
// the library sends is checked against these before anything goes out; the
// checks are here too, for a program that checks its input before it opens a
// line or looks for a servo.
//
// Pure values and functions; any thread. The checks throw torvane::Error
// (Error.hpp): UnknownParameter, InvalidValue.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "torvane/Error.hpp"

namespace torvane {

inline constexpr int kHighestId = 31;  // servo IDs are 0..31
inline constexpr std::array<int, 3> kRates{115200, 625000, 1250000};  // bit/s

// Values by parameter name.
using ParameterValues = std::map<std::string, int>;

struct ParameterInfo {
    std::string name{};  // the machine name: "limit-high" (also accepted as "limit_high")
    std::string label{};  // as a person reads it: "Forward limiter"
    int min = 0;  // what a write may carry
    int max = 0;
    std::string unit{};  // "servo units" (a position), or empty for a plain number
    bool writable = true;  // false for a value the servo only reports ("version")
};

// Every parameter, in the table's order (the order an .SVB file keeps).
const std::vector<ParameterInfo>& Parameters();
// The parameter of a machine name, "-" also written "_"; UnknownParameter
// (parameterNames(): every name) for any other name.
const ParameterInfo& ParameterNamed(std::string_view name);
// What Servo::Set checks before anything is sent: UnknownParameter, or
// InvalidValue for no values, a value outside its range or one that cannot
// be written, the message ending "; nothing was sent".
void CheckWritable(const ParameterValues& values);

// A position command carries 1..16383; 7500 is the centre. InvalidValue for
// any other target (0, the free request, with Hint::UseFree).
void CheckTarget(long long position);
// Whole degrees of a position, rounded half away from zero: 0.03375 degree a
// servo unit, 0 at 7500.
int AngleOfPosition(int position);
// The target of an angle in degrees (decimals allowed), as the window's angle
// edit sends it, checked as CheckTarget checks a position (InvalidValue).
int TargetOfAngle(double degrees);

}  // namespace torvane
