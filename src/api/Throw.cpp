/*
 * Builds the exceptions of the public interface from statuses and reports of the layers below. A
 * status gives the error's kind, its status word, and often a remedy and a hint; the functions add
 * the port, the servo and the wording. Failures of an exchange are assembled as fields first, so a
 * caller can use them without throwing, while the rest throw directly. CheckBlockWrite is the one
 * function here that returns normally, and does so only for a completed write.
 */
#include "Throw.h"

#include "Conversions.h"
#include "files/NearestWords.h"
#include "files/PrintableText.h"
#include "servo/Frames.h"
#include "servo/ParameterTable.h"
#include "servo/session/FailureWords.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::api {
namespace {

using servo::Status;

// Only two statuses have an obvious next step; the others give no hint.
Hint HintOf(Status status)
{
    switch (status) {
    case Status::NoAnswer:
        return Hint::ListServos;
    case Status::PortGone:
        return Hint::OpenAgain;
    default:
        return Hint::None;
    }
}

}  // namespace

// Port failures are taken out first, so the switch sees only statuses of an exchange with a servo.
// A short answer counts as no answer, and a status not listed becomes Refused.
ErrorKind KindOf(Status status)
{
    if (session::IsPortFailure(status))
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

ErrorFields ExchangeFailureFields(const std::string& port, const std::optional<session::ServoAddress>& servo,
                                  Status status, int systemError, const std::string& problem)
{
    ErrorFields fields{.kind = KindOf(status),
                       .status = session::StatusWord(status),
                       .remedy = session::SharedRemedy(status),
                       .hint = HintOf(status),
                       .port = port,
                       .code = SystemError(systemError)};
    // First worded for the line alone; a given problem text replaces the standard one. For port P
    // and problem \"x\" this gives \"P: x\".
    fields.problem = problem.empty() ? session::LineFailureText(port, status, systemError) : port + ": " + problem;
    // A port failure concerns the whole line, so it names no servo even if one was addressed.
    // Otherwise id and rate are filled in and the text is built again, starting with the servo in
    // place of the port.
    if (servo && fields.kind != ErrorKind::PortError) {
        fields.id = servo->id;
        fields.rate = servo->bitRate;
        fields.problem = session::ServoSubject(port, *servo) + ": " +
                         (problem.empty() ? servo::Describe(status, systemError) : problem);
    }
    return fields;
}

void ThrowExchangeFailure(const std::string& port, const std::optional<session::ServoAddress>& servo, Status status,
                          int systemError, const std::string& problem)
{
    ThrowError(ExchangeFailureFields(port, servo, status, systemError, problem));
}

// Call this before using the blocks of a write, as its return means the outcome was Done. The
// cases need no break because the functions they call throw.
void CheckBlockWrite(const std::string& port, const session::ServoAddress& servo, const session::BlockWrite& write)
{
    using session::WriteOutcome;
    switch (write.outcome) {
    case WriteOutcome::Done:
        return;
    case WriteOutcome::InvalidValue:
        ThrowInvalidValue(servo::Describe(Status::InvalidValue));
    case WriteOutcome::ReadFailed:
        ThrowExchangeFailure(port, servo, write.status, write.systemError);
    case WriteOutcome::NotWritable:
        ThrowCheckWordsFailed(port, servo, session::CheckWordsRefusal());
    case WriteOutcome::WriteFailed:
        // A lost port is reported as a failure of the line. With any other status the write went
        // unconfirmed, so the servo may hold the new values or the old ones, and the hint is to
        // read it back.
        if (session::IsPortFailure(write.status))
            ThrowExchangeFailure(port, servo, write.status, write.systemError);
        ThrowError({.kind = KindOf(write.status),
                    .status = session::StatusWord(write.status),
                    .problem = session::ServoSubject(port, servo) + ": the block write was not confirmed (" +
                               servo::Describe(write.status, write.systemError) + ")",
                    .hint = Hint::ReadBack,
                    .port = port,
                    .id = servo.id,
                    .rate = servo.bitRate,
                    .code = SystemError(write.systemError)});
    }
    // Reached only by an outcome that the switch does not list; without it such a write would pass
    // as done.
    ThrowExchangeFailure(port, servo, write.status, write.systemError);
}

// Raised for a block whose check words do not pass, both on a write and on a move; the caller
// supplies the sentence that fits.
void ThrowCheckWordsFailed(const std::string& port, const session::ServoAddress& servo, const std::string& refusal)
{
    throw Refused({.kind = ErrorKind::Refused,
                   .status = "check-words",
                   .problem = session::ServoSubject(port, servo) + ": " + refusal,
                   .port = port,
                   .id = servo.id,
                   .rate = servo.bitRate});
}

void ThrowInvalidValue(const std::string& problem)
{
    throw InvalidValue(
            {.kind = ErrorKind::InvalidValue, .status = session::StatusWord(Status::InvalidValue), .problem = problem});
}

// Unlike ThrowInvalidValue, this keeps the argument's name and its value in fields of their own,
// so a program can point at the argument without parsing the text.
void ThrowInvalidArgument(const std::string& argument, const std::string& value, const std::string& problem)
{
    throw InvalidValue({.kind = ErrorKind::InvalidValue,
                        .status = session::StatusWord(Status::InvalidValue),
                        .problem = problem,
                        .hint = Hint::FixArgument,
                        .argument = argument,
                        .value = value});
}

void ThrowUnknownParameter(std::string_view name)
{
    std::vector<std::string> names;
    for (const servo::Parameter& parameter : servo::kParameters)
        names.emplace_back(parameter.name);
    // Has to come before the throw, which moves the list of names into the error. The name itself
    // is quoted through Excerpt, since it is the caller's text.
    std::vector<std::string> nearest = files::NearestWords(name, names);
    throw UnknownParameter({.kind = ErrorKind::UnknownParameter,
                            .status = "unknown-parameter",
                            .problem = "unknown parameter \"" + files::Excerpt(name) + "\"",
                            .hint = Hint::NameParameter,
                            .parameterNames = std::move(names),
                            .suggestions = std::move(nearest)});
}

void ThrowFileError(const std::string& problem, int systemError)
{
    throw FileError(
            {.kind = ErrorKind::FileError, .status = "file", .problem = problem, .code = SystemError(systemError)});
}

// The servos found are listed in the error, so the caller can choose one by id and rate without
// searching again.
void ThrowSeveralServos(const std::string& port, const std::vector<session::ServoAddress>& servos)
{
    throw Ambiguous({.kind = ErrorKind::Ambiguous,
                     .status = "several-servos",
                     .problem = tasks::SeveralServosText(port, servos),
                     .hint = Hint::ChooseServo,
                     .port = port,
                     .servos = AddressesOf(servos)});
}

// Two kinds of address are kept apart: id and rate are those of the servo being changed, while
// `servos` lists the ones that stand in its way.
void ThrowInTheWay(const std::string& port, const session::ServoAddress& servo, const std::string& status,
                   const std::string& problem, const std::vector<session::ServoAddress>& inTheWay)
{
    throw Refused({.kind = ErrorKind::Refused,
                   .status = status,
                   .problem = session::ServoSubject(port, servo) + ": " + problem,
                   .port = port,
                   .id = servo.id,
                   .rate = servo.bitRate,
                   .servos = AddressesOf(inTheWay)});
}

// Call this only for an opening that failed, as every branch throws. When no port or several were
// found, no device was chosen, so the error has no port and no system code; the default branch has
// both.
void ThrowNotOpened(const tasks::LineOpening& opening)
{
    switch (opening.problem) {
    case tasks::LineProblem::NoPort:
        throw PortError({.kind = ErrorKind::PortError,
                         .status = "no-port",
                         .problem = tasks::NoPortProblem(),
                         .remedy = tasks::NoPortRemedy(),
                         .hint = Hint::NameDevice});
    // The braces give `ports` its own scope; without them the jump to the default label would
    // cross its initialization, which C++ does not allow.
    case tasks::LineProblem::SeveralPorts: {
        std::vector<PortInfo> ports;
        for (const servo::PortReport& report : opening.ports)
            ports.push_back(PortInfoOf(report));
        throw PortError({.kind = ErrorKind::PortError,
                         .status = "several-ports",
                         .problem = tasks::SeveralPortsText(opening.ports),
                         .hint = Hint::ChoosePort,
                         .ports = std::move(ports)});
    }
    default:
        throw PortError({.kind = ErrorKind::PortError,
                         .status = tasks::OpenFailureStatus(opening.systemError),
                         .problem = opening.message,
                         .port = opening.port,
                         .code = SystemError(opening.systemError)});
    }
}

}  // namespace torvane::api
