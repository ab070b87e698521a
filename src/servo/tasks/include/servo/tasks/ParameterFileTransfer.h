#pragma once
// A servo's settings as an ".SVB" parameter file and back, for programs
// without a window: a dump holds the values as the window's controls show
// them after a read (each brought into its control's range), so its bytes are
// those the window saves; a load takes the file's values only when every one
// lies in its range (ReadFileLoad), and programs them with the block's other
// positions, the offset among them, kept as the servo has them. The window
// keeps its own rules for its files.
//
// Files: a dump replaces a file only when it is already a parameter file of
// this user (ReplaceOwnFile: atomic, no links of others followed), so a slip
// of the keyboard cannot overwrite something else. Failures are thrown as
// files::FileError with a message naming the path and the reason.
// Plain functions; any thread for different paths.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "servo/ParameterBlock.h"
#include "servo/ParameterTable.h"

namespace torvane::tasks {

// The file's bytes for a block as read.
std::string ParameterFileTextOf(const servo::ParameterBlock& block);

// A parameter file as a program without a window loads it: every value must
// lie in its range, else the whole file is refused and nothing is written
// (as a `set` of that value is refused); keys the file lacks, or whose value
// is no integer, take their read default and are listed, or, with
// `onlyPresent`, stay as the servo has them.
struct FileLoad {
    servo::ParameterValues values;  // what to program (with onlyPresent, only the file's own keys)
    std::vector<std::string> filledWithDefaults;  // "SAF=100", in file order; empty with onlyPresent
    std::optional<std::string> refusal;  // set: the value out of range, and nothing may be written
};

// Throws files::FileError when the file cannot be read or is no parameter file.
FileLoad ReadFileLoad(const std::filesystem::path& path, bool onlyPresent);

// Throws unless a dump may be saved at `path`: nothing there, or a parameter
// file. Run it before the servo is read, so a refusal costs nothing.
void CheckDumpTarget(const std::filesystem::path& path);
// Saves the dump of `block` at `path`, after the same check.
void SaveDump(const std::filesystem::path& path, const servo::ParameterBlock& block);

}  // namespace torvane::tasks
