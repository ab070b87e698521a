/*
 * Picks the serial port to use and opens it. A port named in the request is taken as it is;
 * otherwise the system's ports are surveyed and the choice succeeds only if there is exactly one.
 * OpenLine returns either an open line, which the caller then owns, or a LineProblem with the
 * details to report it. The text functions below turn such problems into words.
 */
#include "servo/tasks/LineOpening.h"

#include <cerrno>
#include <utility>

#include "servo/PortSurvey.h"
#include "servo/RateTable.h"

namespace torvane::servo {

// Only ties the session to the port and the timing rules; OpenLine opens the port afterwards.
OpenedLine::OpenedLine(std::string portName, std::optional<std::chrono::milliseconds> timeout)
    : portName_(std::move(portName)), session_(port_, LineRules::Fast(timeout))
{}

// A port that was asked for is not looked up in present: a wrong name shows only when opening it
// fails.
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
    std::vector<std::string> present;
    if (!request.port)
        for (const PortReport& report : SurveyPorts(request.portMapDirectory))
            present.push_back(report.name);
    const PortChoice choice = ChoosePort(request.port, present);
    LineOpening opening;
    if (!choice.port) {
        opening.problem = choice.problem;
        opening.ports = present;
        return opening;
    }
    opening.port = *choice.port;
    auto line = std::make_unique<OpenedLine>(*choice.port, request.timeout);
    // Opens at the first rate of the table.
    const PosixPort::OpenResult opened =
            line->Port().Open(*choice.port, kRateTable[0].bitsPerSecond, request.portMapDirectory);
    if (!opened.ok()) {
        opening.problem = LineProblem::OpenFailed;
        opening.systemError = opened.systemError;
        opening.message = opened.message;
        return opening;
    }
    // Handed over only once the port is open. On the failure path above, line is still a local and
    // is destroyed on return.
    opening.line = std::move(line);
    return opening;
}

std::string OpenFailureStatus(int systemError)
{
    // Error numbers with the same meaning for the user share one word: EACCES and EPERM both give
    // "not-permitted".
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

std::string NoPortText() { return "no serial port found — plug in the servo line's adapter"; }

std::string SeveralPortsText(const std::vector<std::string>& ports)
{
    std::string names;
    for (const std::string& name : ports)
        names += (names.empty() ? "" : ", ") + name;
    return "several ports (" + names + ")";
}

}  // namespace torvane::servo
