/*
 * Keeps INI text in memory as an ordered list of sections, each an ordered list of entry and
 * comment lines, and reads and edits it there. Parsing trims and normalises entries once, so that
 * lookups need only compare names, ignoring ASCII case. Where a section or key occurs twice, the
 * last one is read and written. Typed reads and writes go through the string ones. Edits reach the
 * disk only with WriteFile, which saves the text without comments.
 */
#include "files/MemIniFile.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "files/FileBytes.h"
#include "files/IntegerText.h"

namespace torvane::files {
namespace {

// Through unsigned char, so that bytes from 0x80 up are not taken for negative values and trimmed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsTrimmed(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsTrimmed(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Independent of the locale; bytes outside A to Z must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// Lines split at CR LF, CR or LF; the text ends at the first NUL.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without another line end, find_first_of gives npos, and the minimum makes that the end
        // of the text.
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF is one line end; counting it as two would add an empty line after each line.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
            ++start;
        }
    }
    return lines;
}

std::string NormalisedEntry(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::string(line);
    }
    // Only the first "=" divides: "a = b = c" becomes "a=b = c".
    return std::string(Trim(line.substr(0, equals))) + "=" + std::string(Trim(line.substr(equals + 1)));
}

// The index of the last entry named `key`; entries without "=" have no name.
template <class Line>
std::optional<std::size_t> FindEntry(const std::vector<Line>& lines, std::string_view key)
{
    // Backwards, so that the last of several equal keys wins; the test comes before the decrement
    // because the index is unsigned.
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].comment) {
            continue;
        }
        const std::string_view entry = lines[i].text;
        const auto equals = entry.find('=');
        if (equals != std::string_view::npos && SameName(entry.substr(0, equals), key)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

MemIniFile MemIniFile::FromText(std::string_view bytes)
{
    MemIniFile ini;
    for (std::string_view raw : SplitLines(bytes)) {
        const std::string_view line = Trim(raw);
        if (line.empty()) {
            continue;
        }
        // The bracket must close the line: "[A] ;x" is no header and is kept as an ordinary line.
        // "[]" starts a section with an empty name.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            ini.StartSection(std::string(Trim(line.substr(1, line.size() - 2))));
        } else if (ini.sections_.empty()) {
            // Whatever stands before the first header, even "a=1", is out of reach of lookups;
            // only TextKeepingComments writes it back.
            ini.leading_.emplace_back(raw);
        } else if (line.front() == ';') {
            // A comment needs ";" as its first visible character; in "a=1 ;x" the ";x" stays part
            // of the value.
            ini.sections_.back().lines.push_back({std::string(raw), true});
        } else {
            ini.sections_.back().lines.push_back({NormalisedEntry(line), false});
        }
    }
    return ini;
}

MemIniFile MemIniFile::ReadFile(const std::filesystem::path& path) { return FromText(ReadWholeFile(path)); }

std::string MemIniFile::Text() const
{
    std::string text;
    for (const Section& section : sections_) {
        text += "[" + section.name + "]\r\n";
        for (const Line& line : section.lines) {
            if (!line.comment) {
                text += line.text + "\r\n";
            }
        }
        text += "\r\n";
    }
    return text;
}

// Blank lines of the source are not kept: one blank line follows each section instead.
std::string MemIniFile::TextKeepingComments() const
{
    std::string text;
    for (const std::string& line : leading_) {
        text += line + "\r\n";
    }
    for (const Section& section : sections_) {
        for (const std::string& comment : section.commentsAbove) {
            text += comment + "\r\n";
        }
        text += "[" + section.name + "]\r\n";
        for (const Line& line : section.lines) {
            text += line.text + "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

// Leading lines and comments stay in memory but are missing from the file afterwards.
void MemIniFile::WriteFile(const std::filesystem::path& path) const { ReplaceWholeFile(path, Text()); }

bool MemIniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

// Tab, CR and LF are allowed; NUL counts as a hit, though FromText would just end the text there.
bool HoldsBytesNoIniTextCarries(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
}

// Nothing when the section or key is missing, but an empty string for "key=". Only the last
// section of that name is searched, so a key found only in an earlier one counts as missing.
std::optional<std::string> MemIniFile::ReadString(std::string_view section, std::string_view key) const
{
    const Section* found = FindSection(section);
    if (found == nullptr) {
        return std::nullopt;
    }
    const auto index = FindEntry(found->lines, key);
    if (!index) {
        return std::nullopt;
    }
    const std::string& entry = found->lines[*index].text;
    // FindEntry returns only entries with "=", so the search cannot fail here.
    return entry.substr(entry.find('=') + 1);
}

int32_t MemIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const
{
    const auto value = ReadString(section, key);
    // The fallback also covers values that are no integer or out of range.
    return value ? ParseIntegerText(*value, fallback) : fallback;
}

bool MemIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const
{
    // Any non-zero integer is true; a word such as "true" is no integer and gives the fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void MemIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    // Always decimal, so a value read as "0x10" is written back as "16".
    WriteString(section, key, std::to_string(value));
}

void MemIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void MemIniFile::Clear()
{
    leading_.clear();
    sections_.clear();
}

const MemIniFile::Section* MemIniFile::FindSection(std::string_view name) const
{
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        if (SameName(it->name, name)) {
            return &*it;
        }
    }
    return nullptr;
}

MemIniFile::Section* MemIniFile::FindSection(std::string_view name)
{
    // as_const selects the const overload, without which this would call itself forever. Casting
    // const away is sound because this object is not const here.
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

void MemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    Line entry{std::string(key) + "=" + std::string(value), false};
    Section* found = FindSection(section);
    if (found == nullptr) {
        sections_.push_back({{}, std::string(section), {std::move(entry)}});
        return;
    }
    if (const auto index = FindEntry(found->lines, key)) {
        // The line keeps its place but takes the caller's spelling of the key.
        found->lines[*index] = std::move(entry);
        return;
    }
    // After the last entry: comments below it describe what follows.
    const auto lastEntry =
            std::find_if(found->lines.rbegin(), found->lines.rend(), [](const Line& line) { return !line.comment; });
    // base() points just past the last entry: with "a=1" and ";x", the new entry goes between
    // them. With no entry it would point to the start, so end() puts the new one below the
    // comments instead.
    const auto at = lastEntry == found->lines.rend() ? found->lines.end() : lastEntry.base();
    found->lines.insert(at, std::move(entry));
}

// Comments after the last entry of the section so far belong above the new one.
void MemIniFile::StartSection(std::string name)
{
    Section next{{}, std::move(name), {}};
    if (!sections_.empty()) {
        auto& lines = sections_.back().lines;
        const auto lastEntry =
                std::find_if(lines.rbegin(), lines.rend(), [](const Line& line) { return !line.comment; });
        // In a section without entries, base() is the start, so all its comments move on, in their
        // order.
        for (auto it = lastEntry.base(); it != lines.end(); ++it) {
            next.commentsAbove.push_back(std::move(it->text));
        }
        lines.erase(lastEntry.base(), lines.end());
    }
    // Last, because growing sections_ may move its elements and leave `lines` dangling.
    sections_.push_back(std::move(next));
}

}  // namespace torvane::files
