/*
 * Prepares arbitrary bytes for display. Printable walks the text one UTF-8 sequence at a time,
 * copies what can be shown and writes control characters and invalid bytes as escapes. Excerpt
 * shortens a long text without splitting a valid sequence and states how much was kept; it escapes
 * nothing itself.
 */
#include "files/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace torvane::files {
namespace {

std::string Escaped(const char* format, unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of `text`, 0 when
// there is none (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t SequenceLength(std::string_view text, std::uint32_t& codePoint)
{
    // `text` must not be empty. `codePoint` has a meaning only when the result is not 0.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, least = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, least = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, least = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!IsContinuation(byte))
            return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // `least` catches overlong forms: C0 80 decodes to 0, which is below 0x80, so the result is 0.
    return codePoint < least || surrogate || codePoint > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string Printable(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = SequenceLength(text, codePoint);
        if (length == 0) {
            shown += Escaped("\\x%02x", static_cast<unsigned char>(text[0]));
            // Skips one byte only, so that a good character after a broken sequence is still
            // shown: E2 82 41 becomes "\xe2\x82A".
            text.remove_prefix(1);
            continue;
        }
        if (codePoint < 0x20 || codePoint == 0x7F)
            shown += Escaped("\\x%02x", codePoint);
        else if (codePoint >= 0x80 && codePoint <= 0x9F)
            shown += Escaped("\\u%04x", codePoint);
        else
            shown.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return shown;
}

std::string Excerpt(std::string_view text, std::size_t most)
{
    if (text.size() <= most)
        return std::string(text);
    std::size_t cut = most;
    // text[cut] is the first byte left out; while it continues a sequence, the cut moves back. For
    // "aé" (3 bytes) with `most` 2, text[2] is a continuation byte, so the cut falls at 1.
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(text[cut])))
        --cut;
    return std::string(text.substr(0, cut)) + "... (cut at " + std::to_string(cut) + " of " +
           std::to_string(text.size()) + " bytes)";
}

}  // namespace torvane::files
