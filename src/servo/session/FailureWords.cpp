/*
 * Sorts exchange statuses into groups and turns them into text: short words, sentences about a
 * port, advice, and messages for a block that fails its check words. Each function works from its
 * arguments alone. Advice is built in two layers: SharedRemedy holds the common part, and Remedy
 * puts the caller's own command words around it.
 */
#include "servo/session/FailureWords.h"

namespace torvane::session {

using servo::Status;

bool IsPortDown(Status status)
{
    return status == Status::PortClosed || status == Status::PortGone || status == Status::PortError;
}

// Wider than IsPortDown by two echo statuses. LineScan ends a scan on IsPortDown but counts NoEcho
// probe by probe, so NoEcho must not move into the narrower group.
bool IsPortFailure(Status status)
{
    return IsPortDown(status) || status == Status::NoEcho || status == Status::AnswerWithoutEcho;
}

std::string StatusWord(Status status)
{
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::NoEcho:
        return "no-echo";
    case Status::BadEcho:
        return "bad-echo";
    case Status::AnswerWithoutEcho:
        return "answer-without-echo";
    case Status::NoAnswer:
        return "no-answer";
    case Status::ShortAnswer:
        return "short-answer";
    case Status::LongAnswer:
        return "long-answer";
    case Status::WrongAnswer:
        return "wrong-answer";
    case Status::PortClosed:
        return "port-closed";
    case Status::PortGone:
        return "port-gone";
    case Status::PortError:
        return "port-error";
    case Status::Busy:
        return "busy";
    case Status::InvalidValue:
        return "invalid-value";
    }
    // Reached only by a value that no case names; with no default label, a compiler can warn when
    // a new Status lacks its word.
    return "unknown";
}

std::string LineFailureText(const std::string& port, Status status, int systemError)
{
    if (status == Status::AnswerWithoutEcho)
        return servo::DescribeUnechoed(port);
    return port + ": " + servo::Describe(status, systemError);
}

std::string ServoSubject(const std::string& port, const ServoAddress& servo)
{
    return "servo " + std::to_string(servo.id) + " at " + std::to_string(servo.bitRate) + " bit/s on " + port;
}

std::string SharedRemedy(Status status)
{
    switch (status) {
    case Status::NoAnswer:
        return "is the servo powered, and are its ID and rate right?";
    case Status::ShortAnswer:
        return "a loose connection or noise on the line?";
    case Status::LongAnswer:
        return "another device talking, or two servos with the same ID?";
    case Status::PortGone:
        return "plug it back in";
    default:
        return "";
    }
}

// The leading dash makes the result a tail for a failure sentence: with listServos "scan",
// NoAnswer gives " — is the servo powered, and are its ID and rate right? (scan lists the
// servos)". A status without advice gives an empty string.
std::string Remedy(Status status, const RemedyWords& words)
{
    const std::string shared = SharedRemedy(status);
    if (shared.empty())
        return "";
    switch (status) {
    case Status::NoAnswer:
        return " — " + shared + " (" + words.listServos + " lists the servos)";
    case Status::PortGone:
        return " — " + shared + " and " + words.again;
    default:
        return " — " + shared;
    }
}

namespace {

// Has no full stop because both refusals below continue the sentence, each with its own ending.
const char* const kCheckWordsFailed = "the block it sent fails the check-word guard (several servos with the same ID "
                                      "on the line, or a device this tool does not support?)";

}  // namespace

std::string CheckWordsRefusal() { return std::string(kCheckWordsFailed) + "; nothing was written"; }

std::string CheckWordsMoveRefusal()
{
    return std::string(kCheckWordsFailed) + ", so its limiters cannot be trusted; nothing was sent";
}

std::string CheckWordsWarning(const std::string& subject)
{
    return subject + ": the block read fails the check-word guard: it may be garbled (two servos with one ID?)";
}

}  // namespace torvane::session
