#include "files/MemIniFile.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "files/FileBytes.h"
#include "files/IntegerText.h"

namespace torvane::files {
namespace {

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsTrimmed(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// Lines split at CR LF, CR or LF; the text ends at the first NUL.
std::vector<std::string_view> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
      ++start;
    }
  }
  return lines;
}

std::string NormalisedEntry(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) {
    return std::string(line);
  }
  return std::string(Trim(line.substr(0, equals))) + "=" + std::string(Trim(line.substr(equals + 1)));
}

// The index of the last entry named `key`; entries without "=" have no name.
std::optional<std::size_t> FindEntry(const std::vector<std::string>& entries, std::string_view key) {
  for (std::size_t i = entries.size(); i-- > 0;) {
    const std::string_view entry = entries[i];
    const auto equals = entry.find('=');
    if (equals != std::string_view::npos && SameName(entry.substr(0, equals), key)) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace

MemIniFile MemIniFile::FromText(std::string_view bytes) {
  MemIniFile ini;
  for (std::string_view raw : SplitLines(bytes)) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') {
      continue;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      ini.sections_.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
    } else if (!ini.sections_.empty()) {
      ini.sections_.back().entries.push_back(NormalisedEntry(line));
    }
  }
  return ini;
}

MemIniFile MemIniFile::ReadFile(const std::filesystem::path& path) { return FromText(ReadWholeFile(path)); }

std::string MemIniFile::Text() const {
  std::string text;
  for (const Section& section : sections_) {
    text += "[" + section.name + "]\r\n";
    for (const std::string& entry : section.entries) {
      text += entry + "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

void MemIniFile::WriteFile(const std::filesystem::path& path) const { WriteWholeFile(path, Text()); }

int32_t MemIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const {
  const Section* found = FindSection(section);
  if (found == nullptr) {
    return fallback;
  }
  const auto index = FindEntry(found->entries, key);
  if (!index) {
    return fallback;
  }
  const std::string_view entry = found->entries[*index];
  return ParseIntegerText(entry.substr(entry.find('=') + 1), fallback);
}

bool MemIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void MemIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteValue(section, key, std::to_string(value));
}

void MemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteValue(section, key, value ? "1" : "0");
}

void MemIniFile::Clear() { sections_.clear(); }

const MemIniFile::Section* MemIniFile::FindSection(std::string_view name) const {
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
    if (SameName(it->name, name)) {
      return &*it;
    }
  }
  return nullptr;
}

MemIniFile::Section* MemIniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

void MemIniFile::WriteValue(std::string_view section, std::string_view key, const std::string& value) {
  std::string entry = std::string(key) + "=" + value;
  Section* found = FindSection(section);
  if (found == nullptr) {
    sections_.push_back({std::string(section), {std::move(entry)}});
    return;
  }
  if (const auto index = FindEntry(found->entries, key)) {
    found->entries[*index] = std::move(entry);
  } else {
    found->entries.push_back(std::move(entry));
  }
}

}  // namespace torvane::files
