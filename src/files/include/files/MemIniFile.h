// The in-memory INI file behind the settings file and the parameter files:
// a file is read whole, looked up and changed in memory, and written back
// whole on request, in one normalised form.
//
// Reading: a NUL ends the text; lines split at CR LF, CR or LF; each line is
// trimmed of bytes up to 0x20 (blanks and control characters); empty lines
// and ";" lines are dropped; "[name]" starts a section (a repeated name starts
// a further one); lines before the first section are dropped; an entry
// "key = value" is kept as "key=value" (trimmed around its first "="), an
// entry without "=" is kept as it is.
// Lookups ignore ASCII letter case and take the last section of a name and
// the last entry of a key. Writes replace that entry in place or append it
// after the section's last entry; a missing section is appended at the end.
// The text is 8-bit bytes and never decoded.
//
// The lines that reading drops from view (";" comments, lines before the
// first section) are still held, exactly as read, for TextKeepingComments:
// a writer that must not lose what it does not understand uses that form.
//
// A value object owned by its caller; no locking, one thread at a time.
// File errors are thrown as FileError (files/FileBytes.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::files {

// Whether the bytes hold what reading drops without a trace: a NUL (which ends
// the text) or another control character but tab, CR and LF (trimmed from
// lines). A file that does must not be taken for what reading makes of it.
bool HoldsBytesNoIniTextCarries(std::string_view bytes);

class MemIniFile {
public:
    // An INI without sections.
    MemIniFile() = default;

    static MemIniFile FromText(std::string_view bytes);

    // A missing file reads as empty. Throws FileError when an existing file
    // cannot be read (see ReadWholeFile).
    static MemIniFile ReadFile(const std::filesystem::path& path);

    // The normalised text: per section "[name]", its entries, an empty line;
    // every line ends with CR LF. No sections gives an empty text.
    std::string Text() const;

    // Text() with the dropped lines put back as they were read: lines before
    // the first section first; each comment among the entries where it stood;
    // comments after a section's last entry just above the next "[name]"
    // (where they describe it), or at the end of the last section. Reading
    // this text gives what reading the original gave.
    std::string TextKeepingComments() const;

    // Replaces the file with Text() (ReplaceWholeFile). Throws FileError when
    // it cannot be written; the old file is then intact.
    void WriteFile(const std::filesystem::path& path) const;

    // Whether a section of this name exists.
    bool HasSection(std::string_view section) const;

    // The value (the text after the entry's first "="), or nothing when the
    // section or key is missing.
    std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;

    // The value by the integer-text rule, or `fallback` when the section or key
    // is missing or the value is not an integer.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;

    // Read as an integer with the fallback 0 or 1; any non-zero integer is true.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Written as it is; the caller keeps line breaks and NUL out of it.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Written in decimal.
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);

    // Written as "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Removes all sections, and every line held for TextKeepingComments.
    void Clear();

private:
    struct Line {
        std::string text;  // an entry normalised, a comment as read
        bool comment = false;
    };
    struct Section {
        std::vector<std::string> commentsAbove;  // as read
        std::string name;
        std::vector<Line> lines;
    };

    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    void StartSection(std::string name);

    std::vector<std::string> leading_;  // lines before the first section, as read
    std::vector<Section> sections_;
};

}  // namespace torvane::files
