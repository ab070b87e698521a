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
// the last entry of a key. Writes replace that entry in place or append it;
// a missing section is appended at the end.
// The text is 8-bit bytes and never decoded.
//
// A value object owned by its caller; no locking, one thread at a time.
// File errors are thrown as FileError (files/FileBytes.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::files {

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

  // Creates or truncates the file and writes Text(). Throws FileError when
  // the file cannot be created or written.
  void WriteFile(const std::filesystem::path& path) const;

  // The value by the integer-text rule, or `fallback` when the section or key
  // is missing or the value is not an integer.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;

  // Read as an integer with the fallback 0 or 1; any non-zero integer is true.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  // Written in decimal.
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);

  // Written as "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Removes all sections.
  void Clear();

 private:
  struct Section {
    std::string name;
    std::vector<std::string> entries;
  };

  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  void WriteValue(std::string_view section, std::string_view key, const std::string& value);

  std::vector<Section> sections_;
};

}  // namespace torvane::files
