// Integer text: any byte string either yields a value that prints back to a
// text with the same value, or no value; never a crash or overflow.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/IntegerText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = torvane::files::ParseIntegerText(text);
    if (torvane::files::ParseIntegerText(text, 12345) != value.value_or(12345))
        std::abort();
    if (!value)
        return 0;
    // Decimal and hex spellings of the value must give it back.
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(*value));
    if (torvane::files::ParseIntegerText(std::to_string(*value)) != value ||
        torvane::files::ParseIntegerText(hex) != value)
        std::abort();
    return 0;
}
