#pragma once
// Reading a file a user named (a robot file, a calibration file) through the
// platform's path checks: its folders are reached without following another
// user's link in a folder every user may write (TrustedPath.h), the file
// itself likewise, and only a regular file is opened, never a FIFO or a
// device (opening one can block or act on it). A file larger than asked for
// is refused rather than read.
//
// Reentrant; blocking reads of local files, no time-outs.
#include <cstddef>
#include <filesystem>
#include <string>

namespace torvane::robot {

struct CheckedRead {
    bool ok = false;
    bool missing = false;  // nothing at the path (ENOENT)
    std::string bytes;
    std::string problem;  // why not: "no such file", "a FIFO, not a regular file", ...
};

CheckedRead ReadCheckedFile(const std::filesystem::path& path, std::size_t largest);

}  // namespace torvane::robot
