// The bytes of a parameter file (".SVB"): an INI text (MemIniFile's rules)
// whose values live in one section, "Torvane". Which keys the section holds
// and what they mean is the servo's, not this layer's (the tasks layer maps
// them, servo/tasks/ParameterFile.h); here only what makes a file one: its
// size, its bytes, its section, and the save dialog's name rule.
//
// Plain functions over a path; no time-outs (local file access); safe from
// any thread for different paths.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "files/MemIniFile.h"

namespace torvane::files {

// Far above the 200 bytes a saved file takes; loading stays instant.
inline constexpr std::size_t kMaxParameterFileBytes = 64 * 1024;

// The section that holds a parameter file's values.
inline constexpr const char* kParameterFileSection = "Torvane";

// The file's INI text. Throws FileError (files/FileBytes.h) with a message
// for the user when the file is missing, cannot be read, is larger than
// kMaxParameterFileBytes, holds a NUL or other control bytes (reading would
// drop them, or all after a NUL) or has no "Torvane" section (an empty file,
// a picture, UTF-16 text): such a file is no parameter file and must never
// load as the defaults.
MemIniFile ReadSvbFile(const std::filesystem::path& path);

// The save dialog's name rule for the "*.SVB" filter: the extension (from the
// last "." of the file name on) becomes ".SVB"; a name without one gets it
// appended. "a.txt" -> "a.SVB", "a" -> "a.SVB", "a." -> "a.SVB". An extension
// that is ".SVB" in another case is kept ("a.svb" stays "a.svb"): names differ
// by case here, and the user chose that file, not a new one beside it.
std::string WithSvbExtension(const std::string& fileName);

}  // namespace torvane::files
