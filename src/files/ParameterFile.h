// Parameter files (".SVB"): one servo's thirteen parameter settings as the
// window's controls show them, in section "Torvane" of an INI file.
//
// Written as exactly fifteen CR LF lines: "[Torvane]", the thirteen keys in
// the order of ParameterFileValues, an empty line. Read by the INI rules of
// MemIniFile, so case, blanks around "=", comments, other sections and key
// order do not matter; a missing key or a value that is not an integer takes
// the read default below. Values are not clamped here: the window's sliders
// bring them into range. A file without a "Torvane" section (an empty file, a
// picture, UTF-16 text) or larger than kMaxParameterFileBytes is not a
// parameter file and is refused, so it can never load as the defaults.
//
// Plain functions over a path; no time-outs (local file access); safe from
// any thread for different paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace torvane::files {

// Initialised with the read defaults, which are not the window's factory
// defaults (STR, SPD, PUNCH, DBAND and SAF differ).
struct ParameterFileValues {
  int32_t str = 100;     // "STR": stretch
  int32_t spd = 100;     // "SPD": speed
  int32_t tmp = 128;     // "TMP": maximum temperature
  int32_t cur = 128;     // "CUR": maximum current
  int32_t punch = 5;     // "PUNCH"
  int32_t dband = 3;     // "DBAND": dead band
  int32_t dump = 128;    // "DUMP": damping
  int32_t saf = 100;     // "SAF": protection
  bool reverse = false;  // "REVERSE"
  bool krkr = false;     // "KRKR": rotation mode
  bool slave = false;    // "SLAVE": slave mode
  int32_t limL = 11500;  // "LIM_L": forward-rotation limiter
  int32_t limR = 3500;   // "LIM_R": reverse-rotation limiter

  bool operator==(const ParameterFileValues&) const = default;
};

// Far above the 200 bytes a saved file takes; loading stays instant.
inline constexpr std::size_t kMaxParameterFileBytes = 64 * 1024;

// The values of the file. Throws FileError (files/FileBytes.h) with a message
// for the user when the file is missing, cannot be read, is too large or has
// no "Torvane" section; nothing is changed then.
ParameterFileValues ReadParameterFile(const std::filesystem::path& path);

// The exact bytes SaveParameterFile writes.
std::string ParameterFileText(const ParameterFileValues& values);

// Writes the file through a temporary file beside it that is renamed into
// place. Returns false when it cannot be saved there (read-only folder, full
// disk, a folder in the way): the old file is then unchanged, and no new file
// appears. Never throws for file errors.
bool SaveParameterFile(const std::filesystem::path& path, const ParameterFileValues& values);

// The save dialog's name rule for the "*.SVB" filter: the extension (from the
// last "." of the file name on) becomes ".SVB"; a name without one gets it
// appended. "a.txt" -> "a.SVB", "a" -> "a.SVB", "a." -> "a.SVB". An extension
// that is ".SVB" in another case is kept ("a.svb" stays "a.svb"): names differ
// by case here, and the user chose that file, not a new one beside it.
std::string WithSvbExtension(const std::string& fileName);

}  // namespace torvane::files
