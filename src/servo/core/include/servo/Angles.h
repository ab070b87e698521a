#pragma once
// Angles of servo positions in whole degrees, rounded half away from zero.
//
// 0.03375 degree per servo unit (27/800), 7500 at the centre; the window's
// position slider shows servo units / 10, so 27/80 degree per slider step.
// The conversions use integer arithmetic, so exact halves (40.5, -13.5, ...)
// never drift below the half as a floating-point product can, and huge
// typed angles saturate instead of wrapping round.
//
// Pure functions; any thread.
#include <cstdint>
#include <string>

namespace torvane::servo {

inline constexpr int kCentrePosition = 7500;  // servo units
inline constexpr int kCentreSliderPosition = 750;  // servo units / 10

// numerator / denominator rounded half away from zero, exactly (denominator > 0).
std::int64_t RoundHalfAwayRatio(std::int64_t numerator, std::int64_t denominator);

// Servo position p -> angle: (p - 7500) * 27 / 800 rounded; and back:
// 800 * a / 27 rounded + 7500.
int AngleOfPosition(int position);
int PositionOfAngle(int angle);

// Position slider s -> angle: (s - 750) * 27 / 80 rounded; and back:
// 80 * a / 27 rounded + 750.
int AngleOfSliderPosition(int sliderPosition);
int SliderPositionOfAngle(int angle);

// The position command's target for a typed angle, through the position
// slider's steps of 10 units as the window's angle edit sends it. In 64 bits,
// so a huge angle stays out of range instead of wrapping round into a target.
std::int64_t TargetOfAngle(int angle);
// The same for an angle with decimals (30.5), finite; whole angles give what
// the integer form gives.
std::int64_t TargetOfAngle(double angle);
// An angle as a user typed it: "30", "30.5", "144954894" (shortest form).
std::string AngleText(double angle);

}  // namespace torvane::servo
