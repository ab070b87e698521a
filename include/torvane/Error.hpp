#pragma once
// The failures of the Torvane C++ API. Every one is a torvane::Error; its
// class says what kind of failure it is, the same kinds as the Python
// module's exceptions, and each kind has one exit status for programs that
// end on it (the torvane command line does):
//
//   NoAnswer          no servo answered, or its answer stopped short        1
//   Refused           a guard kept a write back, the slot is taken, the
//                     servo refused, an over-long or garbled answer          1
//     Ambiguous       several servos answer where one was meant              2
//   PortError         the port cannot be opened, is busy or gone, or the
//                     line gave no echo (a fault of the line, not a servo)   3
//   FileError         a file cannot be read or written, or is no .SVB file   2
//   UnknownParameter  a name not in the parameter table                      2
//   InvalidValue      a value out of range, or an argument that cannot be    2
//
// Nothing is sent when a check before an exchange fails (UnknownParameter,
// InvalidValue, a guard); the message then says so.
#include <optional>
#include <stdexcept>
#include <string>

namespace torvane {

enum class ErrorKind { NoAnswer, Refused, Ambiguous, PortError, FileError, UnknownParameter, InvalidValue };

// "no-answer", "refused", "ambiguous", "port-error", "file-error",
// "unknown-parameter", "invalid-value"
const char* KindName(ErrorKind kind);
// The exit status of a program that ends on a failure of this kind (1, 2 or 3).
int ExitStatusOf(ErrorKind kind);

// What a failure concerns; empty where it does not apply.
struct Concerning {
    std::string port;  // "COM9"
    std::optional<int> id;
    std::optional<int> rate;
};

class Error : public std::runtime_error {
public:
    // `status`: a short word scripts match on ("no-answer", "check-words", ...);
    // `remedy`: what a user can do about it, or empty.
    Error(ErrorKind kind, const std::string& message, std::string status, Concerning concerning = {},
          std::string remedy = {});

    ErrorKind kind() const { return kind_; }
    const std::string& status() const { return status_; }
    const std::string& port() const { return concerning_.port; }
    std::optional<int> id() const { return concerning_.id; }
    std::optional<int> rate() const { return concerning_.rate; }
    const std::string& remedy() const { return remedy_; }

private:
    ErrorKind kind_;
    std::string status_;
    Concerning concerning_;
    std::string remedy_;
};

class NoAnswer : public Error {
public:
    using Error::Error;
};
class Refused : public Error {
public:
    using Error::Error;
};
class Ambiguous : public Refused {
public:
    using Refused::Refused;
};
class PortError : public Error {
public:
    using Error::Error;
};
class FileError : public Error {
public:
    using Error::Error;
};
class UnknownParameter : public Error {
public:
    using Error::Error;
};
class InvalidValue : public Error {
public:
    using Error::Error;
};

// Not a failure: the line's stop request (LineOptions::stop) ended a call
// before it was done, with nothing more sent. Not a torvane::Error, so a
// handler of failures does not swallow a user's wish to stop.
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("stopped on request; nothing more was sent") {}
};

// Throws the class of `kind` (a Refused for Refused, an Ambiguous for Ambiguous, ...).
[[noreturn]] void ThrowError(ErrorKind kind, const std::string& message, std::string status, Concerning concerning = {},
                             std::string remedy = {});

}  // namespace torvane
