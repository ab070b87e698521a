/*
 * Picks a serial port, opens it as a line with a session on it, and words the failures for the
 * user. OpenLine surveys the ports only when the request names none, lets ChoosePort decide, and
 * then opens the chosen one. The result holds either the open line or a problem; when no port
 * could be chosen it also carries the survey, in the form SeveralPortsText takes.
 */
#include "servo/tasks/LineOpening.h"

#include <cerrno>
#include <utility>

#include "servo/PortSurvey.h"
#include "servo/RateTable.h"

namespace torvane::tasks {

using servo::PortAccess;
using servo::PortReport;

// The session is set up on a port that is not open yet; OpenLine opens it afterwards.
OpenedLine::OpenedLine(std::string portName, std::optional<std::chrono::milliseconds> timeout)
    : portName_(std::move(portName)), session_(port_, servo::LineRules::Fast(timeout))
{}

// A named port wins without being looked up among those present. Otherwise only a single port is
// taken: none or two leave the choice empty, with the matching problem.
PortChoice ChoosePort(const std::optional<std::string>& asked, const std::vector<std::string>& present)
{
    if (asked)
        return {asked, LineProblem::None};
    if (present.size() == 1)
        return {present.front(), LineProblem::None};
    return {std::nullopt, present.empty() ? LineProblem::NoPort : LineProblem::SeveralPorts};
}

LineOpening OpenLine(const LineRequest& request)
{
    std::vector<PortReport> survey;
    if (!request.port)
        survey = servo::SurveyPorts(request.portMapDirectory);
    std::vector<std::string> present;
    for (const PortReport& report : survey)
        present.push_back(report.name);
    const PortChoice choice = ChoosePort(request.port, present);
    LineOpening opening;
    if (!choice.port) {
        opening.problem = choice.problem;
        opening.ports = std::move(survey);
        return opening;
    }
    opening.port = *choice.port;
    auto line = std::make_unique<OpenedLine>(*choice.port, request.timeout);
    const servo::PosixPort::OpenResult opened =
            line->Port().Open(*choice.port, servo::kRateTable[0].bitsPerSecond, request.portMapDirectory);
    // On failure the new line is destroyed on return, and the result carries the system error and
    // message in its place.
    if (!opened.ok()) {
        opening.problem = LineProblem::OpenFailed;
        opening.systemError = opened.systemError;
        opening.message = opened.message;
        return opening;
    }
    opening.line = std::move(line);
    return opening;
}

std::string OpenFailureStatus(int systemError)
{
    switch (systemError) {
    case EACCES:
    case EPERM:
        return "not-permitted";
    case EBUSY:
        return "busy";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "missing";
    default:
        return "open-failed";
    }
}

std::string NoPortProblem() { return "no serial port found"; }

std::string NoPortRemedy() { return "plug in the servo line's adapter"; }

std::string NoPortText() { return NoPortProblem() + " — " + NoPortRemedy(); }

std::string SeveralPortsText(const std::vector<PortReport>& ports)
{
    std::string each;
    for (const PortReport& port : ports)
        each += (each.empty() ? "" : "; ") + port.name + ": " +
                (port.access == PortAccess::Usable ? "can be opened" : port.problem);
    return "several ports (" + each + ")" + (OpenablePort(ports) ? "" : ", none of which can be opened");
}

std::optional<std::string> OpenablePort(const std::vector<PortReport>& ports)
{
    // The first usable port in the order of the list wins.
    for (const PortReport& port : ports)
        if (port.access == PortAccess::Usable)
            return port.name;
    return std::nullopt;
}

}  // namespace torvane::tasks
