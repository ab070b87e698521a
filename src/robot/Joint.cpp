/*
 * Converts between a servo's positions and a joint's degrees, and uses that to give a joint's
 * range and to check targets. 800 positions are 27 degrees, counted from the joint's zero, and a
 * reversed joint turns the sign: with zero 8000, position 8800 is 27 degrees, or -27 when
 * reversed. DegreesOf and PositionOf are inverses up to rounding, so a change to the sign or the
 * zero has to reach both.
 */
#include "robot/Joint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "servo/Angles.h"
#include "servo/Frames.h"

namespace torvane::robot {
namespace {

// Units of 27/800 degree, computed as a ratio so whole positions give the
// nearest double of their angle.
constexpr double kUnitsPerDegree = 800.0 / 27.0;
// Beyond any position, and well within an int.
constexpr double kFarestUnits = 1e6;

double Sign(const Joint& joint) { return joint.declared.reverse ? -1.0 : 1.0; }

std::string Degrees(double degrees) { return servo::AngleText(degrees) + " degrees"; }

std::string RangeText(const DegreeRange& range)
{
    return servo::AngleText(range.low) + ".." + servo::AngleText(range.high) + " degrees";
}

}  // namespace

int ZeroOf(const Joint& joint) { return joint.calibration ? joint.calibration->zero : kUncalibratedZero; }

// + 0.0: a reversed joint at its zero is at 0 degrees, not -0.
double DegreesOf(const Joint& joint, int position)
{
    return Sign(joint) * (position - ZeroOf(joint)) * 27.0 / 800.0 + 0.0;
}

int PositionOf(const Joint& joint, double degrees)
{
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. NaN passes through a clamp, so it has to be ruled out before the call, as
    // CheckTarget does. With zero 8000, 10 degrees is 296.3 units and gives 8296.
    const double units = std::clamp(Sign(joint) * degrees * kUnitsPerDegree, -kFarestUnits, kFarestUnits);
    return ZeroOf(joint) + static_cast<int>(std::round(units));
}

double RadiansOf(double degrees) { return degrees * std::numbers::pi / 180.0; }

double DegreesOfRadians(double radians) { return radians * 180.0 / std::numbers::pi; }

std::optional<DegreeRange> RangeOf(const Joint& joint, const std::optional<servo::LimiterRange>& limiters)
{
    std::optional<servo::LimiterRange> positions = limiters;
    if (joint.calibration)
        positions = servo::LimiterRange{joint.calibration->low, joint.calibration->high};
    if (!positions)
        return std::nullopt;
    const double a = DegreesOf(joint, positions->low);
    const double b = DegreesOf(joint, positions->high);
    // A reversed joint swaps the ends: with zero 8000, positions 7200..8400 become 27 and -13.5,
    // sorted here to -13.5..27.
    DegreeRange range{std::min(a, b), std::max(a, b)};
    if (joint.declared.limitsDeg) {
        range.low = std::max(range.low, joint.declared.limitsDeg->low);
        range.high = std::min(range.high, joint.declared.limitsDeg->high);
    }
    return range;
}

TargetCheck CheckTarget(const Joint& joint, double degrees, const servo::LimiterRange& limiters)
{
    const std::string& name = joint.declared.name;
    if (!std::isfinite(degrees))
        return {0, name + ": " + servo::AngleText(degrees) + " is no angle in degrees"};
    const std::string subject = name + " to " + Degrees(degrees) + ": ";
    if (const auto& limits = joint.declared.limitsDeg; limits && (degrees < limits->low || degrees > limits->high))
        return {0, subject + "outside its limits_deg " + RangeText(*limits)};
    // From here on the checks use the rounded position, since that is what is returned; rounding
    // can shift the target by up to half a position.
    const int position = PositionOf(joint, degrees);
    const std::string at = "position " + std::to_string(position);
    if (const auto& calibration = joint.calibration;
        calibration && (position < calibration->low || position > calibration->high))
        return {0, subject + at + " is outside its calibrated range " + std::to_string(calibration->low) + ".." +
                           std::to_string(calibration->high)};
    if (auto refusal = servo::CheckWithinLimiters(position, limiters))
        return {0, subject + *refusal};
    if (position <= servo::kFreeRequest || position > servo::kLargestTarget)
        return {0, subject + at + " is no target (1..16383)"};
    return {position, std::nullopt};
}

}  // namespace torvane::robot
