#pragma once
// The range a servo's targets may take: its own limiters, as its parameter
// block holds them (limit-low..limit-high). Every move that a program without
// a window makes checks its target here before it is sent; the window keeps
// its own slider and edit rules. A block that fails the check-word guard
// (garbled, or the AND of two servos' answers) gives no range: its limiters
// are no limits to trust.
//
// Pure functions; any thread.
#include <optional>
#include <string>

#include "servo/ParameterBlock.h"

namespace torvane::servo {

struct LimiterRange {
    int low;
    int high;
};

// nullopt when `block` fails the check-word guard (IsBlockWritable).
std::optional<LimiterRange> LimiterRangeOf(const ParameterBlock& block);

// nullopt when `target` lies within `range`; else why it may not be sent:
// "position 12500 is outside this servo's limiter range 3500..11500 (limit-low..limit-high)".
std::optional<std::string> CheckWithinLimiters(int target, const LimiterRange& range);

}  // namespace torvane::servo
