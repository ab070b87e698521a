#include "LineAccess.h"

#include <chrono>

#include "Failure.h"

namespace torvane::cli {

std::unique_ptr<servo::OpenedLine> OpenLineOrFail(const CommonOptions& options)
{
    servo::LineRequest request;
    request.port = options.port;
    if (!options.portMapDirectory.empty())
        request.portMapDirectory = options.portMapDirectory;
    if (options.timeoutMs)
        request.timeout = std::chrono::milliseconds(*options.timeoutMs);
    servo::LineOpening opening = servo::OpenLine(request);
    if (opening.ok())
        return std::move(opening.line);
    throw CommandFailure(opening.problem == servo::LineProblem::SeveralPorts ? kUsage : kPortFailed, opening.message);
}

servo::ServoQuery QueryOf(const CommonOptions& options) { return {options.id, options.rate}; }

servo::ServoAddress FindServoOrFail(servo::OpenedLine& line, const CommonOptions& options)
{
    const servo::ServoSearch search = servo::FindServo(line.Session(), QueryOf(options));
    if (!search.ok())
        FailExchange(line, std::nullopt, search.status, search.systemError, search.problem);
    return search.servo;
}

}  // namespace torvane::cli
