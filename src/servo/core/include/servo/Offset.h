#pragma once
// The neutral offset's rules. A servo's own offset is taken as it comes
// (0..255); what is written is limited to the offset row's range (190..250),
// except that a step at or beyond a limit writes the offset unchanged.
//
// Pure functions; any thread.
#include <algorithm>

#include "servo/ParameterTable.h"

namespace torvane::servo {

inline constexpr int kLowestOffset = ParameterNamed("offset").min;
inline constexpr int kHighestOffset = ParameterNamed("offset").max;

enum class OffsetStep { Down, Up };

// One up while below 250, one down while above 190; otherwise unchanged.
constexpr int SteppedOffset(int current, OffsetStep step)
{
    if (step == OffsetStep::Up)
        return current < kHighestOffset ? current + 1 : current;
    return current > kLowestOffset ? current - 1 : current;
}

// A typed offset brought into 190..250.
constexpr int ClampedOffset(int typed) { return std::clamp(typed, kLowestOffset, kHighestOffset); }

}  // namespace torvane::servo
