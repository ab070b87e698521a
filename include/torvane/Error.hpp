#pragma once
// The failures of the Torvane C++ library. Every one is a torvane::Error; its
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
//   FileError         a file cannot be read or written, or is no valid .SVB,
//                     motion, robot or calibration file                     2
//   UnknownParameter  a name not in the parameter table                      2
//   InvalidValue      a value out of range, or an argument that cannot be    2
//
// Nothing is sent when a check before an exchange fails (UnknownParameter,
// InvalidValue, a guard); the message then says so.
//
// An error is its fields: what it concerns (port, servo ID and rate; a
// robot's joint and line; a file and its field), the system's error code where a system call failed, what went wrong
// (problem()), what any user can do about it (remedy()), and the hint each
// front end words for its own user (hint(), with the servos, ports or names
// it needs). what() is a complete sentence for a C++ program, made of these
// fields as Hint below shows; a program with users of its own (a command
// line, a script's binding) makes its message from the same fields in its
// own words: "--port COM42" where this one says torvane::Line("COM42").
//
// Plain values; any thread.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "torvane/Ports.hpp"

namespace torvane {

enum class ErrorKind { NoAnswer, Refused, Ambiguous, PortError, FileError, UnknownParameter, InvalidValue };

// "no-answer", "refused", "ambiguous", "port-error", "file-error",
// "unknown-parameter", "invalid-value"
const char* KindName(ErrorKind kind);
// The exit status of a program that ends on a failure of this kind (1, 2 or 3).
int ExitStatusOf(ErrorKind kind);

// A servo by its ID (0..31) and bit rate.
struct ServoAddress {
    int id = 0;
    int rate = 0;
    bool operator==(const ServoAddress&) const = default;
};

// What a front end tells its user to do, in its own words. Each says what
// what() adds after problem() for it, and which fields it sets.
enum class Hint {
    // " — " remedy(), when there is one.
    None,
    // " — " remedy() " (Line::Scan() lists the servos)": the servo may be off,
    // or its ID or rate wrong.
    ListServos,
    // " — " remedy() " and open the line again": the port went away (remedy:
    // "plug it back in").
    OpenAgain,
    // " — read the servo back": a block write was not confirmed.
    ReadBack,
    // ": choose one by its ID (and rate)": servos() answered where one was meant.
    ChooseServo,
    // ": name one, e.g. torvane::Line(\"COM42\")": ports() are the ports to
    // choose from; the first that can be opened is suggested.
    ChoosePort,
    // " — " remedy() ", or name a device: torvane::Line(\"/dev/ttyUSB0\")": no
    // port was found.
    NameDevice,
    // ": did you mean stretch?" when suggestions() has names, then " (the
    // parameters are stretch, ...); nothing was sent": parameterNames() are
    // the names the unknown one was checked against, suggestions() those of
    // them nearest to it (a letter or two apart; none when none is near).
    NameParameter,
    // ": use Free()": a target of 0 is the free request.
    UseFree,
    // An argument of a call was refused: argument() and value() come before
    // problem(), as the C++ program writes them: ".hz = 0: ticks a second are
    // 1..1000".
    FixArgument,
    // ": ask for it with {.free = true}": the call lets servos go (a loaded
    // joint sags), which must be asked for in so many words.
    AskToFree,
    // " — " remedy() " (Robot::Check() finds the joints)": a joint's servo
    // may be off, or not at its ID and rate.
    CheckRobot,
    // " — " remedy() ", or give the line another port for this run:
    // {.ports = {{\"legs\", ...}}}": the port a robot's line() names is
    // not there (RobotOptions::ports).
    LinePort,
};

// Everything an Error holds; what Error is made from.
struct ErrorFields {
    ErrorKind kind = ErrorKind::Refused;
    std::string status{};  // a short word scripts match on: "no-answer", "check-words", "several-ports", ...
    std::string problem{};  // what went wrong: "servo 3 at 115200 bit/s on COM9: no answer (only the echo came back)"
    std::string remedy{};  // what any user can do, in words every front end shares; may be empty
    Hint hint = Hint::None;
    std::string port{};  // "COM9"; empty where it does not apply
    std::optional<int> id{};
    std::optional<int> rate{};
    std::error_code code{};  // the system's error, where a system call's failure caused it
    std::string argument{};  // FixArgument: the argument by its name in the library ("hz", "tempo", "loops")
    std::string value{};  // FixArgument: the value given, as text ("0", "nan")
    // Several servos answered where one was meant (ChooseServo), or stand in
    // the way of a write (status "occupied", "wrong-answer"), or answer at
    // several rates where a group needs one.
    std::vector<ServoAddress> servos{};
    std::vector<PortInfo> ports{};  // ChoosePort: the ports to choose from; access says which can be opened
    std::vector<std::string> parameterNames{};  // NameParameter: the machine names a name was checked against
    std::vector<std::string> suggestions{};  // NameParameter: the names nearest the one refused ("stretch")
    // A robot's (Robot.hpp): the joint and the line, by their names in the
    // robot file ("left_knee", "legs"), and the frame of a motion being
    // played (counting from 0).
    std::string joint{};
    std::string line{};
    std::optional<std::size_t> frame{};
    // A file refused: its path as given, and the field at fault
    // ("joints.left_knee.id"); empty where they do not apply.
    std::string file{};
    std::string field{};
};

class Error : public std::runtime_error {
public:
    explicit Error(ErrorFields fields);

    ErrorKind kind() const { return fields_.kind; }
    const std::string& status() const { return fields_.status; }
    const std::string& problem() const { return fields_.problem; }
    const std::string& remedy() const { return fields_.remedy; }
    Hint hint() const { return fields_.hint; }
    const std::string& port() const { return fields_.port; }
    std::optional<int> id() const { return fields_.id; }
    std::optional<int> rate() const { return fields_.rate; }
    const std::error_code& code() const { return fields_.code; }
    const std::string& argument() const { return fields_.argument; }
    const std::string& value() const { return fields_.value; }
    const std::vector<ServoAddress>& servos() const { return fields_.servos; }
    const std::vector<PortInfo>& ports() const { return fields_.ports; }
    const std::vector<std::string>& parameterNames() const { return fields_.parameterNames; }
    const std::vector<std::string>& suggestions() const { return fields_.suggestions; }
    const std::string& joint() const { return fields_.joint; }
    const std::string& line() const { return fields_.line; }
    std::optional<std::size_t> frame() const { return fields_.frame; }
    const std::string& file() const { return fields_.file; }
    const std::string& field() const { return fields_.field; }
    const ErrorFields& fields() const { return fields_; }

private:
    ErrorFields fields_;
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

// Throws the class of `fields.kind` (a Refused for Refused, an Ambiguous for Ambiguous, ...).
[[noreturn]] void ThrowError(ErrorFields fields);

}  // namespace torvane
