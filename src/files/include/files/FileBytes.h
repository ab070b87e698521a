// Whole-file byte access for the INI files: read a file whole, and replace a
// file so that a failed write leaves the old one intact.
//
// Bytes are passed through untouched (no decoding, no line-end conversion).
// Files are never written in place: a replacement is written to a temporary
// file beside the target, flushed to disk and renamed over it. Only regular
// files are read or replaced; a folder, FIFO or device in the way is an error
// and is never opened for writing.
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
    // `systemError`: the errno of the system call that failed; 0 when the
    // file was refused for what it is or holds.
    explicit FileError(const std::string& message, int systemError = 0)
        : std::runtime_error(message), systemError_(systemError)
    {}
    int SystemError() const { return systemError_; }

private:
    int systemError_;
};

// Larger files are refused rather than read whole: no INI file of ours comes
// near this, and reading a huge or endless file must not exhaust memory.
inline constexpr std::size_t kMaxIniFileBytes = 16 * 1024 * 1024;

// The file's bytes; a missing file (or a missing folder on the way) reads as
// empty. Throws FileError when the file exists but cannot be read, is not a
// regular file, or holds more than `maxBytes`.
std::string ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes = kMaxIniFileBytes);

// Replaces the file with the bytes. A symbolic link is followed (the file it
// points to is replaced), and an existing file keeps its permission bits.
// Neither the file's links nor those of the folders on its path are followed
// when another user put them in a sticky folder every user may write (the
// kernel's protected_symlinks rule, platform/TrustedPath.h): that user would
// choose where the file goes.
// Throws FileError on any failure; the target is then exactly as it was and
// no temporary file is left behind.
void ReplaceWholeFile(const std::filesystem::path& path, const std::string& bytes);

// Throws FileError, as ReplaceWholeFile would, when the file certainly cannot
// be replaced: no folder, a folder it may not reach or write, a link it may
// not follow, a folder or device in the way. Writes nothing: for a caller that
// must know before it does what cannot be undone (lets servos go).
void CheckReplaceable(const std::filesystem::path& path);

// As ReplaceWholeFile, for a file the program keeps for its user in a folder
// others may share: replaces only a file that the user owns and may write,
// reached directly or through symbolic links that the user owns, or creates
// it when nothing is there and the folder is writable; the folder's path
// follows links as ReplaceWholeFile does. Returns false, having written
// nothing, when the file may not be replaced so (a link or file of another
// user, a dangling link, a read-only file or folder, no folder, a folder
// reached through another user's link in a shared folder). A file without
// its owner's write bit is read-only here even to root.
// Throws FileError when the write itself fails; the old file is then intact.
bool ReplaceOwnFile(const std::filesystem::path& path, const std::string& bytes);

// Creates an empty file when nothing (not even a dangling link) is at the
// path; otherwise, or when that fails, does nothing.
void CreateFileIfMissing(const std::filesystem::path& path);

}  // namespace torvane::files
