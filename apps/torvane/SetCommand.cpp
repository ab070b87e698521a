// torvane set PARAM=VALUE...: parameters written behind the check-word guard.
#include <variant>

#include "BlockWriteReport.h"
#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "servo/tasks/ParameterAssignments.h"

namespace torvane::cli {

int RunSet(const Invocation& invocation, Output& output)
{
    const auto parsed = servo::ParseAssignments(invocation.parameters);
    // The parse gives either a problem text or the values. FailUsage must not return, or the
    // std::get below would throw on the wrong alternative. All this comes before the line is
    // opened.
    if (const auto* problem = std::get_if<std::string>(&parsed))
        FailUsage(*problem + "; nothing was written");
    const auto& values = std::get<servo::ParameterValues>(parsed);
    const auto line = OpenLineOrFail(invocation.common);
    const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
    // A dry run takes the same path through Program and the report; only the mode differs.
    const auto mode = invocation.dryRun ? servo::WriteMode::DryRun : servo::WriteMode::WhenChanged;
    ReportBlockWrite(*line, servo, line->Session().Program(servo, values, mode), Json::object(), output);
    return kDone;
}

}  // namespace torvane::cli
