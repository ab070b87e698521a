// Text that came from the system or from other users (a process name any user
// can set, sysfs strings, file and device names) made safe to show: every
// control character (C0, DEL, C1) and every byte that is not part of valid
// UTF-8 is written as "\xNN" (a C1 control as "\u0080".."\u009f"), so no
// escape sequence reaches a terminal and the result is always valid UTF-8.
// Everything else, "\" included, is kept as it is.
//
// Excerpt keeps a quoted value to a line: a name or a value taken from a file
// or an argument may be as long as the file, and a message showing it whole
// would bury what it says.
//
// Pure functions on bytes; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvane::files {

std::string Printable(std::string_view text);

inline constexpr std::size_t kExcerptBytes = 40;

// `text` when it holds at most `most` bytes; else its start, cut between
// UTF-8 characters at `most` bytes at the most, then "... (cut at N of M
// bytes)". Not escaped: show it through Printable.
std::string Excerpt(std::string_view text, std::size_t most = kExcerptBytes);

}  // namespace torvane::files
