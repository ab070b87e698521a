#pragma once
// How the command line ends when something goes wrong. Every failure is a
// torvane::Error: the library's, or one of this program's own made here
// (a usage error is an InvalidValue). It ends the program with the status
// of its kind (torvane::ExitStatusOf: 1 the servo did not answer or refused,
// 2 wrong usage, several servos where one was meant, a file; 3 the port or
// the line) and one line on stderr, worded for this program's user from the
// error's fields: "--port COM42", "--id (and --rate)", "torvane scan lists
// the servos". Ctrl+C is torvane::Stopped, status 130.
#include <stdexcept>
#include <string>
#include <string_view>

#include "torvane/Error.hpp"

namespace torvane {
class Line;
}

namespace torvane::cli {

inline constexpr int kDone = 0;
inline constexpr int kInterrupted = 130;

// Wrong usage, status 2 (an InvalidValue): `problem` says what to give instead.
[[noreturn]] void FailUsage(const std::string& problem);
// A failure of this program's own, of `kind` (its exit status) and `status` (the word scripts match on).
[[noreturn]] void Fail(ErrorKind kind, const std::string& status, const std::string& problem,
                       const std::string& remedy = {});

// Ctrl+C, SIGTERM or SIGHUP ended the command (status 130); what() says
// where, and what was left as it is. torvane::Stopped ends it the same way.
class StoppedBySignal : public std::runtime_error {
public:
    explicit StoppedBySignal(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kStoppedWords = "stopped by a signal: nothing more was sent to the servo";
// StoppedBySignal with kStoppedWords.
[[noreturn]] void FailStopped();

// The error's message for this program's user. A port failure names the
// device beside the port when `line` is the one it concerns:
// "COM9 (/dev/pts/3): the port is gone (device unplugged?) — plug it back in
// and run the command again".
std::string MessageOf(const Error& error, const Line* line);

// An argument as a message quotes it: cut to a line (shown escaped, as every
// message is).
std::string Shown(std::string_view argument);

// "torvane: warning: ..." on stderr, escaped; the command goes on.
void Warn(const std::string& message);

}  // namespace torvane::cli
