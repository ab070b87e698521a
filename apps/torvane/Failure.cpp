#include "Failure.h"

#include <cstdio>

#include "api/Failures.h"
#include "files/PrintableText.h"
#include "servo/session/FailureWords.h"

namespace torvane::cli {
namespace {

using servo::Status;

std::string Remedy(Status status) { return servo::Remedy(status, {"torvane scan", "run the command again"}); }

std::string PortNaming(const servo::OpenedLine& line)
{
    return line.DevicePath().empty() || line.DevicePath() == line.PortName()
                   ? line.PortName()
                   : line.PortName() + " (" + line.DevicePath() + ")";
}

}  // namespace

void FailUsage(const std::string& message) { throw CommandFailure(kUsage, message); }

std::string Naming(const servo::OpenedLine& line, const servo::ServoAddress& servo)
{
    return servo::ServoSubject(line.PortName(), servo);
}

void FailExchange(const servo::OpenedLine& line, const std::optional<servo::ServoAddress>& servo, Status status,
                  int systemError, const std::string& problem)
{
    if (status == Status::InvalidValue)
        FailUsage(problem.empty() ? servo::Describe(status) : problem);
    const int exitStatus = ExitStatusOf(api::KindOf(status));
    if (servo::IsPortFailure(status))
        throw CommandFailure(exitStatus,
                             servo::LineFailureText(PortNaming(line), status, systemError) + Remedy(status));
    const std::string who = servo ? Naming(line, *servo) : line.PortName();
    const std::string what = (problem.empty() ? servo::Describe(status, systemError) : problem) + Remedy(status);
    throw CommandFailure(exitStatus, who + ": " + what);
}

void FailCheckWords(const servo::OpenedLine& line, const servo::ServoAddress& servo, const std::string& refusal)
{
    throw CommandFailure(ExitStatusOf(ErrorKind::Refused), Naming(line, servo) + ": " + refusal);
}

void CheckBlockWrite(const servo::OpenedLine& line, const servo::ServoAddress& servo, const servo::BlockWrite& write)
{
    using servo::WriteOutcome;
    switch (write.outcome) {
    case WriteOutcome::Done:
        return;
    case WriteOutcome::InvalidValue:
        FailUsage(servo::Describe(Status::InvalidValue));
    case WriteOutcome::ReadFailed:
        FailExchange(line, servo, write.status, write.systemError);
    case WriteOutcome::NotWritable:
        FailCheckWords(line, servo, servo::CheckWordsRefusal());
    case WriteOutcome::WriteFailed:
        if (servo::IsPortFailure(write.status))
            FailExchange(line, servo, write.status, write.systemError);
        FailExchange(line, servo, write.status, write.systemError,
                     "the block write was not confirmed (" + servo::Describe(write.status, write.systemError) +
                             ") — read the servo back with torvane get");
    }
}

void Warn(const std::string& message)
{
    std::fprintf(stderr, "torvane: warning: %s\n", files::Printable(message).c_str());
}

}  // namespace torvane::cli
