// Text that came from the system or from other users (a process name any user
// can set, sysfs strings, file and device names) made safe to show: every
// control character (C0, DEL, C1) and every byte that is not part of valid
// UTF-8 is written as "\xNN" (a C1 control as "\u0080".."\u009f"), so no
// escape sequence reaches a terminal and the result is always valid UTF-8.
// Everything else, "\" included, is kept as it is.
//
// A pure function on bytes; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace torvane::files {

std::string Printable(std::string_view text);

}  // namespace torvane::files
