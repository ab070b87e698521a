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

Verdict VerdictOf(servo::Verdict verdict)
{
    switch (verdict) {
    case servo::Verdict::Ok:
        return Verdict::Ok;
    case servo::Verdict::Warning:
        return Verdict::Warning;
    case servo::Verdict::Problem:
        break;
    }
    return Verdict::Problem;
}

Finding FindingOf(const servo::Finding& finding)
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

    void Add(const servo::Finding& finding)
    {
        diagnosis_.findings.push_back(FindingOf(finding));
        if (found_)
            found_(diagnosis_.findings.back());
    }
    void Add(const std::vector<servo::Finding>& findings)
    {
        for (const servo::Finding& finding : findings)
            Add(finding);
    }
    Diagnosis& Result() { return diagnosis_; }

private:
    const std::function<void(const Finding&)>& found_;
    Diagnosis diagnosis_;
};

// The ports to check: the one asked for, else every port present; a port
// asked for that is not there, or no port at all, is a finding of its own.
std::vector<servo::PortUnderCheck> PortsToCheck(const DiagnoseOptions& options, const std::filesystem::path& directory,
                                                std::vector<servo::Finding>& findings)
{
    std::vector<servo::PortUnderCheck> ports;
    if (!options.port.empty()) {
        const auto path = servo::DeviceOfPortName(options.port, directory);
        const servo::PortReport report = servo::DescribePort(options.port, path.value_or(options.port));
        if (report.device.empty() || report.access == servo::PortAccess::NotSerial)
            findings.emplace_back("port", servo::Verdict::Problem,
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
        findings.emplace_back("ports", servo::Verdict::Warning, "no serial port found",
                              "plug in the servo line's adapter (torvane ports lists the ports)");
    return ports;
}

std::vector<servo::Finding> CheckNamedLine(const DiagnoseOptions& options, const std::filesystem::path& directory,
                                           const servo::PortUnderCheck& port)
{
    servo::LineCheckRequest request;
    request.systemRoot = options.systemRoot;
    request.port = port;
    request.latencyTimerBeforeOpen = servo::LatencyTimerMs(options.systemRoot, port.device);
    request.stop = options.stop;
    servo::LineRequest line;
    line.port = options.port;
    line.portMapDirectory = directory;
    servo::LineOpening opening = servo::OpenLine(line);
    if (!opening.ok())
        return {{"port", servo::Verdict::Problem, opening.message,
                 "fix what the checks above found, then: torvane doctor --port " + port.name, port.name}};
    return servo::CheckLine(opening.line->Port(), request);
}

}  // namespace

const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok:
        return servo::VerdictName(servo::Verdict::Ok);
    case Verdict::Warning:
        return servo::VerdictName(servo::Verdict::Warning);
    case Verdict::Problem:
        break;
    }
    return servo::VerdictName(servo::Verdict::Problem);
}

Diagnosis Diagnose(const DiagnoseOptions& options)
{
    if (options.port.find('\0') != std::string::npos)
        api::ThrowInvalidValue("a port is named like \"COM9\" or by a device path such as \"/dev/ttyUSB0\"");
    const auto directory =
            options.portMapDirectory.empty() ? servo::DefaultPortMapDirectory() : options.portMapDirectory;
    Findings findings(options);
    std::vector<servo::Finding> ofPorts;
    const std::vector<servo::PortUnderCheck> ports = PortsToCheck(options, directory, ofPorts);
    findings.Add(ofPorts);
    findings.Add(servo::CheckSystem({options.systemRoot, ports, directory}));
    if (options.port.empty() || ports.empty())
        return std::move(findings.Result());
    if (servo::StopAsked(options.stop)) {
        findings.Result().stopped = true;
        return std::move(findings.Result());
    }
    findings.Add(CheckNamedLine(options, directory, ports.front()));
    findings.Result().stopped = servo::StopAsked(options.stop);
    return std::move(findings.Result());
}

}  // namespace torvane
