// torvane load FILE: an .SVB file programmed into the servo, every value
// checked against its range first (one out of range refuses the file), the
// keys the file lacks filled with their defaults, or left as they are with
// --only-present.
#include "BlockWriteReport.h"
#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "files/FileBytes.h"
#include "servo/tasks/ParameterFileTransfer.h"

namespace torvane::cli {
namespace {

servo::FileLoad ReadOrFail(const std::string& file, bool onlyPresent)
{
    try {
        servo::FileLoad load = servo::ReadFileLoad(file, onlyPresent);
        if (load.refusal)
            FailUsage(*load.refusal);
        return load;
    } catch (const files::FileError& error) {
        FailUsage(std::string(error.what()) + "; nothing was written");
    }
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

}  // namespace

int RunLoad(const Invocation& invocation, Output& output)
{
    const servo::FileLoad load = ReadOrFail(*invocation.file, invocation.onlyPresent);
    if (!load.filledWithDefaults.empty())
        Warn(*invocation.file + ": the keys it lacks or cannot read are written with their defaults: " +
             Joined(load.filledWithDefaults) + " (--only-present leaves them as the servo has them)");
    const auto line = OpenLineOrFail(invocation.common);
    const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
    const auto mode = invocation.dryRun ? servo::WriteMode::DryRun : servo::WriteMode::WhenChanged;
    ReportBlockWrite(*line, servo, line->Session().Program(servo, load.values, mode), Json{{"file", *invocation.file}},
                     output);
    return kDone;
}

}  // namespace torvane::cli
