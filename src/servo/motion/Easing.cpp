/*
 * Turns a fraction of a move into a whole-number target, along a straight line or a curve.
 */
#include "servo/motion/Easing.h"

#include <algorithm>
#include <cmath>

namespace torvane::motion {

double Eased(Ease ease, double fraction)
{
    const double t = std::clamp(fraction, 0.0, 1.0);
    if (ease == Ease::Linear)
        return t;
    return t * t * t * (10.0 + t * (-15.0 + 6.0 * t));
}

int TargetBetween(int from, int to, double fraction, Ease ease)
{
    if (fraction >= 1.0)
        return to;
    // Smooth at 0.25 gives 0.1035, so 1000 to 2000 yields 1104.
    return from + static_cast<int>(std::lround((to - from) * Eased(ease, fraction)));
}

}  // namespace torvane::motion
