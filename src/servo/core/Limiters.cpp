/*
 * Reads a servo's allowed target range from its parameter block and words the refusal of a target
 * outside it.
 */
#include "servo/Limiters.h"

#include "servo/ParameterTable.h"

namespace torvane::servo {

std::optional<LimiterRange> LimiterRangeOf(const ParameterBlock& block)
{
    // A block that fails this test yields no range, so its limits are never decoded.
    if (!IsBlockWritable(block))
        return std::nullopt;
    return LimiterRange{DecodeParameter(block, ParameterNamed("limit-low")),
                        DecodeParameter(block, ParameterNamed("limit-high"))};
}

std::optional<std::string> CheckWithinLimiters(int target, const LimiterRange& range)
{
    // Both ends are allowed: a target equal to low or high passes.
    if (target >= range.low && target <= range.high)
        return std::nullopt;
    return "position " + std::to_string(target) + " is outside this servo's limiter range " +
           std::to_string(range.low) + ".." + std::to_string(range.high) + " (limit-low..limit-high)";
}

}  // namespace torvane::servo
