/*
 * Opens the port and finds the servo a command works on, and ends the command with the matching
 * message and status when either fails. A command calls OpenLineOrFail first and hands the line to
 * one of the two finders, which differ in the search they run and share FoundOrFail to judge it;
 * the address found can then go to ReadBlockOrFail. The signal flag behind Interrupted is polled
 * by the search and looked at once more after it.
 */
#include "LineAccess.h"

#include <chrono>

#include "Failure.h"
#include "Interruption.h"
#include "servo/session/FailureWords.h"
#include "torvane/Error.hpp"

namespace torvane::cli {

std::unique_ptr<servo::OpenedLine> OpenLineOrFail(const CommonOptions& options)
{
    servo::LineRequest request;
    request.port = options.port;
    // An option that was not given leaves its field as LineRequest sets it, so the defaults stay
    // in one place.
    if (!options.portMapDirectory.empty())
        request.portMapDirectory = options.portMapDirectory;
    if (options.timeoutMs)
        request.timeout = std::chrono::milliseconds(*options.timeoutMs);
    servo::LineOpening opening = servo::OpenLine(request);
    if (opening.ok())
        return std::move(opening.line);
    // No port, several ports and none named, or one that cannot be opened: all are the port's failure.
    throw CommandFailure(ExitStatusOf(ErrorKind::PortError), NotOpenedText(opening));
}

std::string NotOpenedText(const servo::LineOpening& opening)
{
    switch (opening.problem) {
    case servo::LineProblem::NoPort:
        return servo::NoPortText() + ", or name a device with --port";
    case servo::LineProblem::SeveralPorts: {
        const auto openable = servo::OpenablePort(opening.ports);
        return servo::SeveralPortsText(opening.ports) + ": choose one with --port" +
               (openable ? ", e.g. --port " + *openable : "");
    }
    default:
        return opening.message;
    }
}

servo::ServoQuery QueryOf(const CommonOptions& options) { return {options.id, options.rate}; }

servo::StopRequest StopOnInterruption()
{
    return [] { return Interrupted(); };
}

void FailInterrupted()
{
    throw CommandFailure(kInterrupted, "stopped by a signal: nothing more was sent to the servo");
}

void FailIfInterrupted()
{
    if (Interrupted())
        FailInterrupted();
}

void FailSeveralServos(const servo::OpenedLine& line, const std::vector<servo::ServoAddress>& servos)
{
    FailUsage(servo::SeveralServosText(line.PortName(), servos) + ": choose one with --id (and --rate)");
}

namespace {

servo::ServoAddress FoundOrFail(servo::OpenedLine& line, const servo::ServoSearch& search)
{
    // A signal that came during the search outweighs its result: even with a servo found, the
    // command ends here before another exchange.
    FailIfInterrupted();
    switch (search.end) {
    case servo::SearchEnd::Found:
        return search.servo;
    case servo::SearchEnd::SeveralServos:
        FailSeveralServos(line, search.answering);
    case servo::SearchEnd::Failed:
        // A bit rate of 0 means the search failed without a servo to blame; the case then falls
        // through to the failure at the end, which names none.
        if (search.servo.bitRate != 0)
            FailExchange(line, search.servo, search.status, search.systemError, search.problem);
        [[fallthrough]];
    case servo::SearchEnd::NoServo:
        break;
    case servo::SearchEnd::Stopped:
        FailInterrupted();
    }
    FailExchange(line, std::nullopt, search.status, search.systemError, search.problem);
}

}  // namespace

servo::ServoAddress FindServoOrFail(servo::OpenedLine& line, const CommonOptions& options)
{
    return FoundOrFail(line, servo::FindServo(line.Session(), QueryOf(options), StopOnInterruption()));
}

servo::ServoAddress FindAnsweringServoOrFail(servo::OpenedLine& line, const CommonOptions& options)
{
    return FoundOrFail(line, servo::FindAnsweringServo(line.Session(), QueryOf(options), StopOnInterruption()));
}

servo::ParameterBlock ReadBlockOrFail(servo::OpenedLine& line, const servo::ServoAddress& servo)
{
    const servo::Result<servo::ParameterBlock> block = line.Session().ReadBlock(servo);
    if (!block.ok())
        FailExchange(line, servo, block.status, block.systemError);
    // Only a warning: the block is returned all the same, so a command that just reads can still
    // show it.
    if (!servo::IsBlockWritable(block.value))
        Warn(servo::CheckWordsWarning(Naming(line, servo)));
    return block.value;
}

}  // namespace torvane::cli
