// Integer text: the one rule by which the window's edits and the INI files
// turn a text into a 32-bit integer.
//
// Accepted: leading spaces, then either an optional "+"/"-" and decimal digits
// within the int32 range, or a hex prefix ("$", "x", "X", "0x", "0X") and hex
// digits of either case whose value fits in 32 bits, taken as a 32-bit pattern
// ("$FFFFFFFF" is -1). Anything else is not an integer: empty text, a sign
// alone, any trailing character (a blank or "°" too), a decimal point, a sign
// before a hex prefix, a value out of range.
//
// Pure functions on bytes (UTF-8 or 8-bit text); safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace torvane::files {

// The value of the text, or nothing when the text is not an integer.
std::optional<int32_t> ParseIntegerText(std::string_view text);

// The value of the text, or `fallback` when the text is not an integer.
int32_t ParseIntegerText(std::string_view text, int32_t fallback);

// Whether the text is an integer in form whose value does not fit the rule's
// 32 bits ("999999999999", "$1FFFFFFFF"): a number, too large, not a typo.
bool IsIntegerBeyondRange(std::string_view text);

}  // namespace torvane::files
