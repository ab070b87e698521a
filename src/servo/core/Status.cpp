/*
 * Puts a Status into words for messages, with the system's own reason added where the port itself
 * failed.
 */
#include "servo/Status.h"

#include <cstring>

namespace torvane::servo {

std::string Describe(Status status, int systemError)
{
    // Error 0 means there is no reason to give; the string then stays empty, so the port cases can
    // append it without a check.
    const std::string reason = systemError != 0 ? std::string(": ") + std::strerror(systemError) : std::string();
    switch (status) {
    case Status::Ok:
        return "done";
    case Status::NoEcho:
        return "no echo came back: the adapter's TX and RX must both be on the servo line (half-duplex), and the line "
               "needs power";
    case Status::BadEcho:
        return "the echo differs from the frame (noise on the line, or another device talking?)";
    case Status::AnswerWithoutEcho:
        return DescribeUnechoed("the adapter");
    case Status::NoAnswer:
        return "no answer (only the echo came back)";
    case Status::ShortAnswer:
        return "short answer";
    case Status::LongAnswer:
        return "answer too long";
    case Status::WrongAnswer:
        return "the answer does not confirm the command";
    case Status::PortClosed:
        return "the port is not open";
    case Status::PortGone:
        return "the port is gone (device unplugged?)" + reason;
    case Status::PortError:
        return "port error" + reason;
    case Status::Busy:
        return "busy: another exchange is on the line";
    case Status::InvalidValue:
        return "value out of range; nothing was sent";
    }
    // Reached only by a value that no case names, such as an integer cast to Status; without a
    // default label, compilers can warn of an enumerator left out.
    return "unknown status";
}

// The subject opens the sentence and must be singular to fit "does not echo".
std::string DescribeUnechoed(const std::string& subject)
{
    return subject +
           " does not echo what it sends: Torvane needs an adapter whose RX hears its TX on the one servo wire";
}

}  // namespace torvane::servo
