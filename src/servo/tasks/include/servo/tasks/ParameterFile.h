// Parameter files (".SVB"): one servo's parameter settings as the window's
// controls show them, in section "Torvane" of an INI file (files/SvbFile.h
// says what makes a file one).
//
// Which values a file holds, under which keys, in which order and with which
// read defaults is the parameter table's (servo/ParameterTable.h): every row
// with a file key, in the table's order, a flag as "1" or "0". Written as
// exactly that many CR LF lines after "[Torvane]", then an empty line (fifteen
// lines for today's thirteen keys). Read by the INI rules of MemIniFile, so
// case, blanks around "=", comments, other sections and key order do not
// matter; a missing key or a value that is not an integer takes the row's
// read default (which is not the window's factory default). Values are not
// clamped here: the window's sliders bring them into range. A file that is
// no parameter file (files::ReadSvbFile) is refused, so it can never load as
// the defaults.
//
// Plain functions over a path; no time-outs (local file access); safe from
// any thread for different paths.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "servo/ParameterTable.h"

namespace torvane::tasks {

// The values of the file, one for every row with a file key. Throws
// FileError (files/FileBytes.h) with a message for the user when the file is
// no parameter file or cannot be read (files::ReadSvbFile); nothing is
// changed then. A value too large for an integer takes the read default, as
// any value that is not an integer; `beyondRange`, when given, lists such
// values ("STR=999999999999 is outside 0..127"), in file order; `defaulted`,
// when given, the rows that took their read default (a missing key or no
// integer), in table order.
servo::ParameterValues ReadParameterFile(const std::filesystem::path& path,
                                         std::vector<std::string>* beyondRange = nullptr,
                                         std::vector<const servo::Parameter*>* defaulted = nullptr);

// The exact bytes SaveParameterFile writes. A row with a file key but no
// value is written with its read default, as reading the file back would give.
std::string ParameterFileText(const servo::ParameterValues& values);

// Writes the file through a temporary file beside it that is renamed into
// place. Returns false when it cannot be saved there (read-only folder, full
// disk, a folder in the way): the old file is then unchanged, and no new file
// appears. Never throws for file errors.
bool SaveParameterFile(const std::filesystem::path& path, const servo::ParameterValues& values);

}  // namespace torvane::tasks
