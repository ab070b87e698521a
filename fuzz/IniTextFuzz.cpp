// INI text rules: reading any bytes and writing them back gives the normalised
// form, which reads back to itself; the form that keeps comments reads as the
// original did and back to itself; a value written under a plain name reads
// back, before and after a text round trip of either form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/MemIniFile.h"

namespace {

// A non-empty letters-and-digits name taken from the input, or "k".
std::string PlainName(std::string_view text)
{
    std::string name;
    for (char c : text.substr(0, 4)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name += c;
    }
    return name.empty() ? "k" : name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using torvane::files::MemIniFile;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MemIniFile ini = MemIniFile::FromText(bytes);
    const std::string text = ini.Text();
    const MemIniFile reread = MemIniFile::FromText(text);
    if (reread.Text() != text)
        std::abort();

    const std::string kept = ini.TextKeepingComments();
    const MemIniFile rereadKept = MemIniFile::FromText(kept);
    if (rereadKept.Text() != text || rereadKept.TextKeepingComments() != kept)
        std::abort();

    const std::string section = PlainName(bytes);
    const std::string key = PlainName(bytes.substr(bytes.size() / 2));
    if (reread.ReadInteger(section, key, -7) != ini.ReadInteger(section, key, -7))
        std::abort();

    const std::int32_t value = static_cast<std::int32_t>(size * 2654435761u);
    ini.WriteInteger(section, key, value);
    if (ini.ReadInteger(section, key, 0) != value ||
        MemIniFile::FromText(ini.Text()).ReadInteger(section, key, 0) != value ||
        MemIniFile::FromText(ini.TextKeepingComments()).ReadInteger(section, key, 0) != value)
        std::abort();
    return 0;
}
