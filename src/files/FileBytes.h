// Whole-file byte access for the INI files: read a file whole, write it in
// place, or replace it so that a failed write leaves the old file intact.
//
// Bytes are passed through untouched (no decoding, no line-end conversion).
// Failures are thrown as FileError whose message names the path and the
// system's reason, ready to be shown to a user. Blocking calls on local files,
// no time-outs; safe from any thread for different paths.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace torvane::files {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Larger files are refused rather than read whole: no INI file of ours comes
// near this, and reading a huge or endless file must not exhaust memory.
inline constexpr std::size_t kMaxIniFileBytes = 16 * 1024 * 1024;

// The file's bytes; a missing file (or a missing folder on the way) reads as
// empty. Throws FileError when the file exists but cannot be read, is a
// folder, or is larger than kMaxIniFileBytes.
std::string ReadWholeFile(const std::filesystem::path& path);

// Creates the file, or truncates it, and writes the bytes. Throws FileError
// on any failure; the file may then hold part of the bytes.
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

// Writes the bytes to a new file beside the target and renames it into place.
// A symbolic link is followed (the file it points to is replaced), and an
// existing file keeps its permission bits. Throws FileError on any failure;
// the target is then exactly as it was and no temporary file is left behind.
void ReplaceWholeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace torvane::files
