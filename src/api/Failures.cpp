/*
 * Turns the statuses and outcomes of the core into thrown errors that carry a kind, a status word
 * and the port, ID and rate concerned. A failed exchange goes through ThrowExchangeFailure, with
 * KindOf choosing the kind; block writes, check words, occupied addresses and values out of range
 * have their own entries. Advice on what to do next comes partly from the words held in LineState,
 * so it can differ from line to line.
 */
#include "api/Failures.h"

#include "LineState.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/session/FailureWords.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::api {
namespace {

using servo::Status;

}  // namespace

// Port failures are sorted out first, because the default below would make them Refused. A short
// answer counts as no answer.
ErrorKind KindOf(Status status)
{
    if (servo::IsPortFailure(status))
        return ErrorKind::PortError;
    switch (status) {
    case Status::NoAnswer:
    case Status::ShortAnswer:
        return ErrorKind::NoAnswer;
    case Status::InvalidValue:
        return ErrorKind::InvalidValue;
    default:
        return ErrorKind::Refused;
    }
}

// A `problem` that is not empty replaces the description of the status in the message; kind,
// remedy and status word still follow the status.
void ThrowExchangeFailure(const LineState& line, const std::optional<servo::ServoAddress>& servo, Status status,
                          int systemError, const std::string& problem)
{
    const std::string& port = line.port;
    const ErrorKind kind = KindOf(status);
    const std::string remedy = servo::Remedy(status, {line.words.listServos, "open the line again"});
    Concerning about{port, std::nullopt, std::nullopt};
    std::string message = problem.empty() ? servo::LineFailureText(port, status, systemError) : port + ": " + problem;
    // A port failure concerns the whole line, so it names no servo, ID or rate even when a servo
    // was passed.
    if (servo && kind != ErrorKind::PortError) {
        about.id = servo->id;
        about.rate = servo->bitRate;
        message = servo::ServoSubject(port, *servo) + ": " +
                  (problem.empty() ? servo::Describe(status, systemError) : problem);
    }
    // The message keeps the remedy with its lead-in, while the last argument drops it: in " — is
    // it powered?" the search from index 1 finds the space after the dash, leaving "is it
    // powered?".
    ThrowError(kind, message + remedy, servo::StatusWord(status), about,
               remedy.empty() ? remedy : remedy.substr(remedy.find(' ', 1) + 1));
}

void CheckBlockWrite(const LineState& line, const servo::ServoAddress& servo, const servo::BlockWrite& write)
{
    using servo::WriteOutcome;
    switch (write.outcome) {
    case WriteOutcome::Done:
        return;
    case WriteOutcome::InvalidValue:
        ThrowInvalidValue(servo::Describe(Status::InvalidValue));
    case WriteOutcome::ReadFailed:
        ThrowExchangeFailure(line, servo, write.status, write.systemError);
    case WriteOutcome::NotWritable:
        ThrowCheckWordsFailed(line, servo, servo::CheckWordsRefusal());
    case WriteOutcome::WriteFailed:
        // A port failure is told as such. After any other failure the write may or may not have
        // landed, so the message says it was not confirmed and adds the line's read-back advice.
        if (servo::IsPortFailure(write.status))
            ThrowExchangeFailure(line, servo, write.status, write.systemError);
        ThrowExchangeFailure(line, servo, write.status, write.systemError,
                             "the block write was not confirmed (" + servo::Describe(write.status, write.systemError) +
                                     ") — " + line.words.readBack);
    }
    ThrowExchangeFailure(line, servo, write.status, write.systemError);
}

// The status word is a literal because no servo::Status stands behind this refusal; the caller
// words the refusal, as a block write and a group move differ in it.
void ThrowCheckWordsFailed(const LineState& line, const servo::ServoAddress& servo, const std::string& refusal)
{
    throw Refused(ErrorKind::Refused, servo::ServoSubject(line.port, servo) + ": " + refusal, "check-words",
                  {line.port, servo.id, servo.bitRate});
}

void ThrowInvalidValue(const std::string& message)
{
    throw InvalidValue(ErrorKind::InvalidValue, message, servo::StatusWord(Status::InvalidValue));
}

void ThrowSeveralServos(const LineState& line, const std::vector<servo::ServoAddress>& servos)
{
    throw Ambiguous(ErrorKind::Ambiguous, servo::SeveralServosText(line.port, servos) + ": " + line.words.chooseServo,
                    "several-servos", {line.port, std::nullopt, std::nullopt});
}

void ThrowOccupied(const std::string& port, const servo::ServoAddress& servo, const std::string& problem)
{
    throw Refused(ErrorKind::Refused, servo::ServoSubject(port, servo) + ": " + problem, "occupied",
                  {port, servo.id, servo.bitRate});
}

// Both ends are allowed, and the ID comes back so that the check can stand inside an expression.
int CheckedId(int id)
{
    if (id < 0 || id > servo::kHighestId)
        ThrowInvalidValue("ID " + std::to_string(id) + " is outside 0.." + std::to_string(servo::kHighestId));
    return id;
}

int CheckedRate(int bitsPerSecond)
{
    if (!servo::RateIndexOf(bitsPerSecond))
        ThrowInvalidValue("rate " + std::to_string(bitsPerSecond) + ": a servo line runs at " +
                          servo::RatesText(std::nullopt));
    return bitsPerSecond;
}

}  // namespace torvane::api
