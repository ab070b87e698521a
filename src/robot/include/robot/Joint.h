#pragma once
// A joint as the robot sees it: the robot file's joint, its line's rate and,
// when calibrated, its calibration; and the geometry between the servo's
// positions and the joint's angle.
//
// An angle in degrees is (position - zero) x 0.03375, negated when the joint
// is reversed (a sign at the joint, on top of whatever the servo's own
// reverse setting does); zero is the calibrated zero, or 7500 until the joint
// is calibrated. A joint's range is its calibrated range (uncalibrated: its
// servo's limiters) narrowed by the file's limits_deg. A target is checked
// against that range and against the servo's own limiters, through the core's
// one target check (Limiters.h), before anything is sent.
//
// Pure values and functions; any thread.
#include <optional>
#include <string>

#include "robot/CalibrationFile.h"
#include "robot/RobotFile.h"
#include "servo/Limiters.h"

namespace torvane::robot {

inline constexpr double kDegreesPerUnit = 0.03375;
inline constexpr int kUncalibratedZero = 7500;

struct Joint {
    JointDeclaration declared;
    int bitRate = 0;  // its line's
    std::optional<JointCalibration> calibration;
};

int ZeroOf(const Joint& joint);
double DegreesOf(const Joint& joint, int position);
// The position nearest `degrees` (halves away from zero); `degrees` finite.
int PositionOf(const Joint& joint, double degrees);

double RadiansOf(double degrees);
double DegreesOfRadians(double radians);

// The joint's range in degrees, low below high: calibrated, or from the
// servo's limiters when given, narrowed by limits_deg. Empty for an
// uncalibrated joint whose limiters are not known. low > high when the
// calibrated range and limits_deg do not overlap (no target fits).
std::optional<DegreeRange> RangeOf(const Joint& joint, const std::optional<servo::LimiterRange>& limiters);

struct TargetCheck {
    int position = 0;  // the target, once the check passed
    std::optional<std::string> refusal;  // "left_knee to -100 degrees: ..."; nothing may be sent
};

// `degrees` against the joint's range and `limiters`, the servo's own.
TargetCheck CheckTarget(const Joint& joint, double degrees, const servo::LimiterRange& limiters);

}  // namespace torvane::robot
