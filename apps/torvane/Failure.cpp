#include "Failure.h"

#include <cstdio>

#include "files/PrintableText.h"

namespace torvane::cli {
namespace {

using servo::Status;

// The port or the line failed, not the servo: a line without echo is wiring or power.
bool IsPortStatus(Status status)
{
    return status == Status::PortClosed || status == Status::PortGone || status == Status::PortError ||
           status == Status::NoEcho;
}

std::string Remedy(Status status)
{
    switch (status) {
    case Status::NoAnswer:
        return " — is the servo powered, and are its ID and rate right? (torvane scan lists the servos)";
    case Status::ShortAnswer:
        return " — a loose connection or noise on the line?";
    case Status::LongAnswer:
        return " — another device talking, or two servos with the same ID?";
    case Status::PortGone:
        return " — plug it back in and run the command again";
    default:
        return "";
    }
}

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
    return "servo " + std::to_string(servo.id) + " at " + std::to_string(servo.bitRate) + " bit/s on " +
           line.PortName();
}

void FailExchange(const servo::OpenedLine& line, const std::optional<servo::ServoAddress>& servo, Status status,
                  int systemError, const std::string& problem)
{
    if (status == Status::InvalidValue)
        FailUsage(problem.empty() ? servo::Describe(status) : problem);
    if (IsPortStatus(status))
        throw CommandFailure(kPortFailed,
                             PortNaming(line) + ": " + servo::Describe(status, systemError) + Remedy(status));
    const std::string who = servo ? Naming(line, *servo) : line.PortName();
    const std::string what = (problem.empty() ? servo::Describe(status, systemError) : problem) + Remedy(status);
    throw CommandFailure(kServoFailed, who + ": " + what);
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
        throw CommandFailure(kServoFailed, Naming(line, servo) +
                                                   ": the block it sent fails the check-word guard (several servos"
                                                   " with the same ID on the line, or a device this tool does not"
                                                   " support?); nothing was written");
    case WriteOutcome::WriteFailed:
        if (IsPortStatus(write.status))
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
