#pragma once
// Where a servo is between two frame positions: the fraction of the frame's
// time that has passed, shaped by the frame's ease. Linear moves at one pace;
// smooth is the minimum-jerk profile (10t^3 - 15t^4 + 6t^5), which starts and
// ends at rest.
//
// Pure functions; any thread.
#include "servo/motion/MotionFile.h"

namespace torvane::motion {

// `fraction` is clamped to 0..1; the result is 0 at 0 and 1 at 1.
double Eased(Ease ease, double fraction);

// The target at `fraction` of the way from `from` to `to`, rounded; exactly
// `to` at 1.
int TargetBetween(int from, int to, double fraction, Ease ease);

}  // namespace torvane::motion
