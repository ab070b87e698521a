/*
 * Runs the system checks in a fixed order over one view of the system root and joins their
 * findings into a single list, each check's findings staying together. One adapter's latency timer
 * can also be asked for alone.
 */
#include "servo/tasks/Diagnosis.h"

#include "SystemChecks.h"

namespace torvane::tasks {

const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::Warning:
        return "warning";
    case Verdict::Problem:
        // Leaves the switch for the last return, which also words a value outside the enum as a
        // problem.
        break;
    }
    return "problem";
}

std::vector<Finding> CheckSystem(const SystemCheckRequest& request)
{
    using namespace diagnosis;
    const platform::SystemView view(request.systemRoot);
    std::vector<Finding> findings;
    for (auto&& part :
         {CheckGroups(view, request.ports), CheckLostAdapters(view), CheckBusyPorts(view, request.ports),
          std::vector<Finding>{CheckPortMap(request.portMapDirectory)}, CheckLatencyTimers(view, request.ports)})
        findings.insert(findings.end(), part.begin(), part.end());
    return findings;
}

std::optional<int> LatencyTimerMs(const std::filesystem::path& systemRoot, const std::string& device)
{
    return diagnosis::LatencyTimerMs(platform::SystemView(systemRoot), device);
}

}  // namespace torvane::tasks
