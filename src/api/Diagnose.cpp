/*
 * Runs a check-up in two stages and turns the core's findings into the public ones. The first
 * stage settles which ports to look at and checks the system around them. The second opens the
 * line of a port asked for by name and checks it, and is left out when that port was not found or
 * a stop was asked. Each finding goes through one collector, which stores it and hands it to the
 * caller's callback at once, so the order of the calls in Diagnose is the order the caller sees.
 */
#include "torvane/Diagnose.hpp"

#include "Conversions.h"
#include "Throw.h"
#include "servo/PortSurvey.h"
#include "servo/PosixPort.h"
#include "servo/tasks/Diagnosis.h"
#include "servo/tasks/LineOpening.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane {
namespace {

// Problem leaves by break, so a value outside the enumeration also ends as Problem and never
// passes for Ok.
Verdict VerdictOf(tasks::Verdict verdict)
{
    switch (verdict) {
    case tasks::Verdict::Ok:
        return Verdict::Ok;
    case tasks::Verdict::Warning:
        return Verdict::Warning;
    case tasks::Verdict::Problem:
        break;
    }
    return Verdict::Problem;
}

// The values go in by position, so their order must follow that of the public Finding.
Finding FindingOf(const tasks::Finding& finding)
{
    return {finding.check,    VerdictOf(finding.verdict),
            finding.found,    finding.fix,
            finding.port,     finding.bitRate,
            finding.medianMs, finding.worstMs,
            finding.seconds,  api::AddressesOf(finding.servos)};
}

// Collects the findings and tells each as it comes.
class Findings {
public:
    explicit Findings(const DiagnoseOptions& options) : found_(options.found) {}

    void Add(const tasks::Finding& finding)
    {
        diagnosis_.findings.push_back(FindingOf(finding));
        if (found_)
            found_(diagnosis_.findings.back());
    }
    void Add(const std::vector<tasks::Finding>& findings)
    {
        for (const tasks::Finding& finding : findings)
            Add(finding);
    }
    Diagnosis& Result() { return diagnosis_; }

private:
    // A reference into the options, which therefore have to outlive the collector.
    const std::function<void(const Finding&)>& found_;
    Diagnosis diagnosis_;
};

// The ports to check: the one asked for, else every port present; a port
// asked for that is not there, or no port at all, is a finding of its own.
std::vector<tasks::PortUnderCheck> PortsToCheck(const DiagnoseOptions& options, const std::filesystem::path& directory,
                                                std::vector<tasks::Finding>& findings)
{
    std::vector<tasks::PortUnderCheck> ports;
    // A name that maps to no device is described under the name itself; `path` then decides
    // between "no such port" and the problem the report gives. The list stays empty in both cases,
    // which Diagnose takes as the sign not to open a line.
    if (!options.port.empty()) {
        const auto path = servo::DeviceOfPortName(options.port, directory);
        const servo::PortReport report = servo::DescribePort(options.port, path.value_or(options.port));
        if (report.device.empty() || report.access == servo::PortAccess::NotSerial)
            findings.emplace_back("port", tasks::Verdict::Problem,
                                  options.port + ": " + (path ? report.problem : "no such port"),
                                  "torvane ports lists the ports", options.port);
        else
            ports.push_back({report.name, report.device});
        return ports;
    }
    for (const servo::PortReport& report : servo::SurveyPorts(directory, nullptr, options.systemRoot))
        if (!report.device.empty())
            ports.push_back({report.name, report.device});
    if (ports.empty())
        findings.emplace_back("ports", tasks::Verdict::Warning, "no serial port found",
                              "plug in the servo line's adapter (torvane ports lists the ports)");
    return ports;
}

std::vector<tasks::Finding> CheckNamedLine(const DiagnoseOptions& options, const std::filesystem::path& directory,
                                           const tasks::PortUnderCheck& port)
{
    tasks::LineCheckRequest request;
    request.systemRoot = options.systemRoot;
    request.port = port;
    // Has to be read before OpenLine below, or the request would carry the timer as it stands
    // after opening.
    request.latencyTimerBeforeOpen = tasks::LatencyTimerMs(options.systemRoot, port.device);
    request.stop = options.stop;
    tasks::LineRequest line;
    line.port = options.port;
    line.portMapDirectory = directory;
    tasks::LineOpening opening = tasks::OpenLine(line);
    if (!opening.ok())
        return {{"port", tasks::Verdict::Problem, opening.message,
                 "fix what the checks above found, then: torvane doctor --port " + port.name, port.name}};
    return tasks::CheckLine(opening.line->Port(), request);
}

}  // namespace

const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok:
        return tasks::VerdictName(tasks::Verdict::Ok);
    case Verdict::Warning:
        return tasks::VerdictName(tasks::Verdict::Warning);
    case Verdict::Problem:
        break;
    }
    return tasks::VerdictName(tasks::Verdict::Problem);
}

Diagnosis Diagnose(const DiagnoseOptions& options)
{
    // A C string ends at its first NUL, so "COM9\0x" could reach a system call as "COM9" while the
    // findings carry the longer name.
    if (options.port.find('\0') != std::string::npos)
        api::ThrowInvalidValue("a port is named like \"COM9\" or by a device path such as \"/dev/ttyUSB0\"");
    const auto directory =
            options.portMapDirectory.empty() ? servo::DefaultPortMapDirectory() : options.portMapDirectory;
    Findings findings(options);
    std::vector<tasks::Finding> ofPorts;
    const std::vector<tasks::PortUnderCheck> ports = PortsToCheck(options, directory, ofPorts);
    findings.Add(ofPorts);
    // Runs even with no port to check, so a wrong port name still brings the findings about the
    // system.
    findings.Add(tasks::CheckSystem({options.systemRoot, ports, directory}));
    // Without a named port no line is opened; the test for an empty list also guards ports.front()
    // below.
    if (options.port.empty() || ports.empty())
        return std::move(findings.Result());
    if (tasks::StopAsked(options.stop)) {
        findings.Result().stopped = true;
        return std::move(findings.Result());
    }
    findings.Add(CheckNamedLine(options, directory, ports.front()));
    // Asked again afterwards, since a stop during the line check leaves only the findings made up
    // to then.
    findings.Result().stopped = tasks::StopAsked(options.stop);
    return std::move(findings.Result());
}

}  // namespace torvane
