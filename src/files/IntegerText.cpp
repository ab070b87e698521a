/*
 * Turns text into a 32-bit signed integer, in decimal with an optional sign or in hex behind a
 * prefix, and tells out-of-range numbers from text that is no number. Both public checks skip
 * leading spaces and split off the prefix alike, so they agree on what counts as digits. Any other
 * stray character, a trailing space included, makes the text no integer.
 */
#include "files/IntegerText.h"

#include <algorithm>

namespace torvane::files {
namespace {

int DigitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    // Letters count only in hex: 'a' gives 10, which base 10 turns into -1.
    return value < base ? value : -1;
}

// Digits only, at least one, value at most `limit`.
std::optional<uint64_t> ParseDigits(std::string_view digits, int base, uint64_t limit)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0) {
            return std::nullopt;
        }
        // Cannot wrap: value is at most `limit`, here no more than UINT32_MAX, before each step.
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

bool AllDigits(std::string_view digits, int base)
{
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [base](char c) { return DigitValue(c, base) >= 0; });
}

// The digits after a hex prefix, or nothing when the text has no hex prefix.
std::optional<std::string_view> HexDigitsAfterPrefix(std::string_view text)
{
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.substr(0, prefix.size()) == prefix) {
            return text.substr(prefix.size());
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<int32_t> ParseIntegerText(std::string_view text)
{
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(start);

    if (const auto hexDigits = HexDigitsAfterPrefix(text)) {
        const auto pattern = ParseDigits(*hexDigits, 16, UINT32_MAX);
        if (!pattern) {
            return std::nullopt;
        }
        // Hex is a bit pattern, not a magnitude: "$FFFFFFFF" gives -1.
        return static_cast<int32_t>(static_cast<uint32_t>(*pattern));
    }

    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') {
        text.remove_prefix(1);
    }
    // The negative side reaches one further: "-2147483648" parses, "2147483648" does not.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    const auto magnitude = ParseDigits(text, 10, limit);
    if (!magnitude) {
        return std::nullopt;
    }
    // Negated in 64 bits, since 2^31 itself does not fit int32_t.
    const int64_t value = negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
    return static_cast<int32_t>(value);
}

int32_t ParseIntegerText(std::string_view text, int32_t fallback) { return ParseIntegerText(text).value_or(fallback); }

bool IsIntegerBeyondRange(std::string_view text)
{
    if (ParseIntegerText(text)) {
        return false;
    }
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return false;
    }
    text.remove_prefix(start);
    int base = 16;
    auto digits = HexDigitsAfterPrefix(text);
    if (!digits) {
        base = 10;
        digits = text.substr(text[0] == '-' || text[0] == '+' ? 1 : 0);
    }
    // Parsing has failed already, so well-formed digits leave only the size to blame: "2147483648"
    // gives true, "12a" and "-" false.
    return AllDigits(*digits, base);
}

}  // namespace torvane::files
