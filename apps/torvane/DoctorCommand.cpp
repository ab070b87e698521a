// torvane doctor: first-contact checks of the machine and, with --port, of
// the line, one verdict a line; status 1 when any check found a problem.
#include <algorithm>

#include "Commands.h"
#include "Failure.h"
#include "Interruption.h"
#include "LineAccess.h"
#include "ServoText.h"
#include "servo/PortSurvey.h"
#include "servo/PosixPort.h"
#include "servo/tasks/Diagnosis.h"

namespace torvane::cli {
namespace {

// Names from the command line or the system may hold bytes that are not
// UTF-8 (a --port argument, a file name); JSON carries them replaced.
Json Text(const std::string& text)
{
    return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json OptionalText(const std::string& text) { return text.empty() ? Json(nullptr) : Text(text); }

Json OptionalNumber(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json FindingJson(const servo::Finding& finding)
{
    Json object = {{"check", finding.check},
                   {"verdict", servo::VerdictName(finding.verdict)},
                   {"found", Text(finding.found)},
                   {"fix", OptionalText(finding.fix)},
                   {"port", OptionalText(finding.port)}};
    if (finding.bitRate) {
        object["rate"] = *finding.bitRate;
        object["round_trip_median_ms"] = OptionalNumber(finding.medianMs);
        object["round_trip_worst_ms"] = OptionalNumber(finding.worstMs);
    }
    if (finding.seconds)
        object["scan_seconds"] = *finding.seconds;
    if (finding.check == "servos") {
        object["servos"] = Json::array();
        for (const servo::ServoAddress& servo : finding.servos)
            object["servos"].push_back(AddressJson(servo));
    }
    return object;
}

std::string FindingText(const servo::Finding& finding)
{
    std::string text = servo::VerdictName(finding.verdict);
    text.resize(9, ' ');
    text += finding.check + ": " + finding.found;
    if (!finding.fix.empty())
        text += " — fix: " + finding.fix;
    return text;
}

std::filesystem::path PortMapDirectory(const CommonOptions& options)
{
    return options.portMapDirectory.empty() ? servo::DefaultPortMapDirectory()
                                            : std::filesystem::path(options.portMapDirectory);
}

// The ports to check: the one asked for, else every port present.
std::vector<servo::PortUnderCheck> PortsToCheck(const CommonOptions& options, std::vector<servo::Finding>& findings)
{
    const auto directory = PortMapDirectory(options);
    std::vector<servo::PortUnderCheck> ports;
    if (options.port) {
        const auto path = servo::DeviceOfPortName(*options.port, directory);
        const servo::PortReport report = servo::DescribePort(*options.port, path.value_or(*options.port));
        const bool serial = !report.device.empty() && report.access != servo::PortAccess::NotSerial;
        if (!serial)
            findings.emplace_back("port", servo::Verdict::Problem,
                                  *options.port + ": " + (path ? report.problem : "no such port"),
                                  "torvane ports lists the ports", *options.port);
        else
            ports.push_back({report.name, report.device});
        return ports;
    }
    for (const servo::PortReport& report : servo::SurveyPorts(directory))
        if (!report.device.empty())
            ports.push_back({report.name, report.device});
    if (ports.empty())
        findings.emplace_back("ports", servo::Verdict::Warning, "no serial port found",
                              "plug in the servo line's adapter (torvane ports lists the ports)");
    return ports;
}

std::vector<servo::Finding> CheckNamedLine(const CommonOptions& options, const servo::PortUnderCheck& port)
{
    servo::LineCheckRequest request;
    request.port = port;
    request.latencyTimerBeforeOpen = servo::LatencyTimerMs("/", port.device);
    request.stop = StopOnInterruption();
    servo::LineRequest line;
    line.port = options.port;
    line.portMapDirectory = PortMapDirectory(options);
    servo::LineOpening opening = servo::OpenLine(line);
    if (!opening.ok())
        return {{"port", servo::Verdict::Problem, NotOpenedText(opening),
                 "fix what the checks above found, then: torvane "
                 "doctor --port " +
                         port.name,
                 port.name}};
    return servo::CheckLine(opening.line->Port(), request);
}

}  // namespace

int RunDoctor(const Invocation& invocation, Output& output)
{
    const CommonOptions& options = invocation.common;
    std::vector<servo::Finding> findings;
    const std::vector<servo::PortUnderCheck> ports = PortsToCheck(options, findings);
    const auto system = servo::CheckSystem({"/", ports, PortMapDirectory(options)});
    findings.insert(findings.end(), system.begin(), system.end());
    for (const servo::Finding& finding : findings)
        output.Result(FindingJson(finding), FindingText(finding));
    if (options.port && !ports.empty() && !Interrupted()) {
        const auto line = CheckNamedLine(options, ports.front());
        for (const servo::Finding& finding : line)
            output.Result(FindingJson(finding), FindingText(finding));
        findings.insert(findings.end(), line.begin(), line.end());
    }
    if (Interrupted())
        return kInterrupted;
    const bool problem = std::any_of(findings.begin(), findings.end(),
                                     [](const servo::Finding& f) { return f.verdict == servo::Verdict::Problem; });
    return problem ? kServoFailed : kDone;
}

}  // namespace torvane::cli
