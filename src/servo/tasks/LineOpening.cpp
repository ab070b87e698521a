#include "servo/tasks/LineOpening.h"

#include <utility>

#include "servo/PortSurvey.h"
#include "servo/RateTable.h"

namespace torvane::servo {

OpenedLine::OpenedLine(std::string portName, std::optional<std::chrono::milliseconds> timeout)
    : portName_(std::move(portName)), session_(port_, LineRules::Fast(timeout))
{}

PortChoice ChoosePort(const std::optional<std::string>& asked, const std::vector<std::string>& present)
{
    if (asked)
        return {asked, LineProblem::None, ""};
    if (present.size() == 1)
        return {present.front(), LineProblem::None, ""};
    if (present.empty())
        return {std::nullopt, LineProblem::NoPort,
                "no serial port found — plug in the servo line's adapter, or name a device with --port"};
    std::string names;
    for (const std::string& name : present)
        names += (names.empty() ? "" : ", ") + name;
    return {std::nullopt, LineProblem::SeveralPorts, "several ports (" + names + "): choose one with --port"};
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
        opening.message = choice.message;
        opening.ports = present;
        return opening;
    }
    opening.port = *choice.port;
    auto line = std::make_unique<OpenedLine>(*choice.port, request.timeout);
    const PosixPort::OpenResult opened =
            line->Port().Open(*choice.port, kRateTable[0].bitsPerSecond, request.portMapDirectory);
    if (!opened.ok()) {
        opening.problem = LineProblem::OpenFailed;
        opening.systemError = opened.systemError;
        opening.message = opened.message;
        return opening;
    }
    opening.line = std::move(line);
    return opening;
}

}  // namespace torvane::servo
