#include "servo/Angles.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace torvane::servo {
namespace {

int Saturated(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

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

std::int64_t TargetOfAngle(double angle)
{
    // std::round rounds halves away from zero; the clamp keeps a huge angle
    // within 64 bits until it saturates as the integer form does.
    const long double steps = std::clamp(std::round(static_cast<long double>(angle) * 80 / 27), -1e15L, 1e15L);
    return std::int64_t{Saturated(static_cast<std::int64_t>(steps) + kCentreSliderPosition)} * 10;
}

std::string AngleText(double angle)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, angle);
    return std::string(text, written.ptr);
}

}  // namespace torvane::servo
