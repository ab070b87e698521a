#pragma once
// Why an exchange with a servo did not succeed, and the result type that
// carries it.
//
// Every exchange ends in one Status. An operation that yields a value returns
// Result<T>; its value means something only when ok(). Port failures keep the
// system's errno, so a message can name the cause.
//
// Plain values; any thread.
#include <cstdint>
#include <string>

namespace torvane::servo {

enum class Status : std::uint8_t {
    Ok,
    NoEcho,  // nothing came back, not even the echo of the frame: a fault of the line, not the servo
    BadEcho,  // bytes came back, but not the echo of the frame
    AnswerWithoutEcho,  // a servo's answer came back, the echo did not: the adapter does not hear what it sends
    NoAnswer,  // the echo came back, the servo said nothing
    ShortAnswer,  // the answer stopped before its end
    LongAnswer,  // more bytes came than the answer has
    WrongAnswer,  // a complete answer that does not confirm the command
    PortClosed,  // the port is not open: nothing was sent
    PortGone,  // the device went away (unplugged)
    PortError,  // the port failed otherwise or refused a setting; systemError says why
    Busy,  // the line is taken by an exchange this thread is already running
    InvalidValue,  // the request cannot go on the line (a value out of range); nothing was sent
};

// A short English phrase for messages, e.g. "no answer (only the echo came back)".
std::string Describe(Status status, int systemError = 0);

// What AnswerWithoutEcho means, about `subject` (a port's name, "the adapter"):
// "COM9 does not echo what it sends: Torvane needs an adapter whose RX hears
// its TX on the one servo wire".
std::string DescribeUnechoed(const std::string& subject);

template <class T>
struct Result {
    Status status = Status::Ok;
    T value{};
    int systemError = 0;

    bool ok() const { return status == Status::Ok; }
};

}  // namespace torvane::servo
