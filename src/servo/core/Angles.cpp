#include "servo/Angles.h"

#include <algorithm>

namespace torvane::servo {
namespace {

int Saturated(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

std::int32_t RoundHalfAway(long double x) { return static_cast<std::int32_t>(x >= 0 ? x + 0.5L : x - 0.5L); }

std::int64_t RoundHalfAwayRatio(std::int64_t numerator, std::int64_t denominator)
{
    // Twice the magnitude plus one denominator, halved: |n|/d + 1/2 truncated.
    const std::int64_t magnitude = numerator < 0 ? -numerator : numerator;
    const std::int64_t rounded = (2 * magnitude + denominator) / (2 * denominator);
    return numerator < 0 ? -rounded : rounded;
}

int AngleOfPosition(int position)
{
    return static_cast<int>(RoundHalfAwayRatio((std::int64_t{position} - kCentrePosition) * 27, 800));
}

int PositionOfAngle(int angle)
{
    return Saturated(RoundHalfAwayRatio(std::int64_t{angle} * 800, 27) + kCentrePosition);
}

int AngleOfSliderPosition(int sliderPosition)
{
    return static_cast<int>(RoundHalfAwayRatio((std::int64_t{sliderPosition} - kCentreSliderPosition) * 27, 80));
}

int SliderPositionOfAngle(int angle)
{
    return Saturated(RoundHalfAwayRatio(std::int64_t{angle} * 80, 27) + kCentreSliderPosition);
}

std::int64_t TargetOfAngle(int angle) { return std::int64_t{SliderPositionOfAngle(angle)} * 10; }

}  // namespace torvane::servo
