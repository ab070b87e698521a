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

ErrorFields ExchangeFailureFields(const std::string& port, const std::optional<servo::ServoAddress>& servo,
                                  Status status, int systemError, const std::string& problem)
{
    ErrorFields fields{.kind = KindOf(status),
                       .status = servo::StatusWord(status),
                       .remedy = servo::SharedRemedy(status),
                       .hint = HintOf(status),
                       .port = port,
                       .code = SystemError(systemError)};
    fields.problem = problem.empty() ? servo::LineFailureText(port, status, systemError) : port + ": " + problem;
    if (servo && fields.kind != ErrorKind::PortError) {
        fields.id = servo->id;
        fields.rate = servo->bitRate;
        fields.problem = servo::ServoSubject(port, *servo) + ": " +
                         (problem.empty() ? servo::Describe(status, systemError) : problem);
    }
    return fields;
}

void ThrowExchangeFailure(const std::string& port, const std::optional<servo::ServoAddress>& servo, Status status,
                          int systemError, const std::string& problem)
{
    ThrowError(ExchangeFailureFields(port, servo, status, systemError, problem));
}

void CheckBlockWrite(const std::string& port, const servo::ServoAddress& servo, const servo::BlockWrite& write)
{
    using servo::WriteOutcome;
    switch (write.outcome) {
    case WriteOutcome::Done:
        return;
    case WriteOutcome::InvalidValue:
        ThrowInvalidValue(servo::Describe(Status::InvalidValue));
    case WriteOutcome::ReadFailed:
        ThrowExchangeFailure(port, servo, write.status, write.systemError);
    case WriteOutcome::NotWritable:
        ThrowCheckWordsFailed(port, servo, servo::CheckWordsRefusal());
    case WriteOutcome::WriteFailed:
        if (servo::IsPortFailure(write.status))
            ThrowExchangeFailure(port, servo, write.status, write.systemError);
        ThrowError({.kind = KindOf(write.status),
                    .status = servo::StatusWord(write.status),
                    .problem = servo::ServoSubject(port, servo) + ": the block write was not confirmed (" +
                               servo::Describe(write.status, write.systemError) + ")",
                    .hint = Hint::ReadBack,
                    .port = port,
                    .id = servo.id,
                    .rate = servo.bitRate,
                    .code = SystemError(write.systemError)});
    }
    ThrowExchangeFailure(port, servo, write.status, write.systemError);
}

void ThrowCheckWordsFailed(const std::string& port, const servo::ServoAddress& servo, const std::string& refusal)
{
    throw Refused({.kind = ErrorKind::Refused,
                   .status = "check-words",
                   .problem = servo::ServoSubject(port, servo) + ": " + refusal,
                   .port = port,
                   .id = servo.id,
                   .rate = servo.bitRate});
}

void ThrowInvalidValue(const std::string& problem)
{
    throw InvalidValue(
            {.kind = ErrorKind::InvalidValue, .status = servo::StatusWord(Status::InvalidValue), .problem = problem});
}

void ThrowInvalidArgument(const std::string& argument, const std::string& value, const std::string& problem)
{
    throw InvalidValue({.kind = ErrorKind::InvalidValue,
                        .status = servo::StatusWord(Status::InvalidValue),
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

void ThrowSeveralServos(const std::string& port, const std::vector<servo::ServoAddress>& servos)
{
    throw Ambiguous({.kind = ErrorKind::Ambiguous,
                     .status = "several-servos",
                     .problem = servo::SeveralServosText(port, servos),
                     .hint = Hint::ChooseServo,
                     .port = port,
                     .servos = AddressesOf(servos)});
}

void ThrowInTheWay(const std::string& port, const servo::ServoAddress& servo, const std::string& status,
                   const std::string& problem, const std::vector<servo::ServoAddress>& inTheWay)
{
    throw Refused({.kind = ErrorKind::Refused,
                   .status = status,
                   .problem = servo::ServoSubject(port, servo) + ": " + problem,
                   .port = port,
                   .id = servo.id,
                   .rate = servo.bitRate,
                   .servos = AddressesOf(inTheWay)});
}

void ThrowNotOpened(const servo::LineOpening& opening)
{
    switch (opening.problem) {
    case servo::LineProblem::NoPort:
        throw PortError({.kind = ErrorKind::PortError,
                         .status = "no-port",
                         .problem = servo::NoPortProblem(),
                         .remedy = servo::NoPortRemedy(),
                         .hint = Hint::NameDevice});
    case servo::LineProblem::SeveralPorts: {
        std::vector<PortInfo> ports;
        for (const servo::PortReport& report : opening.ports)
            ports.push_back(PortInfoOf(report));
        throw PortError({.kind = ErrorKind::PortError,
                         .status = "several-ports",
                         .problem = servo::SeveralPortsText(opening.ports),
                         .hint = Hint::ChoosePort,
                         .ports = std::move(ports)});
    }
    default:
        throw PortError({.kind = ErrorKind::PortError,
                         .status = servo::OpenFailureStatus(opening.systemError),
                         .problem = opening.message,
                         .port = opening.port,
                         .code = SystemError(opening.systemError)});
    }
}

}  // namespace torvane::api
