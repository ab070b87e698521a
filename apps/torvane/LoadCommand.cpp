// torvane load FILE: an .SVB file programmed with the window's rules.
#include "BlockWriteReport.h"
#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "files/FileBytes.h"
#include "servo/tasks/ParameterFileTransfer.h"

namespace torvane::cli {
namespace {

servo::FileSettings ReadOrFail(const std::string& file)
{
    try {
        return servo::ReadSettingsFile(file);
    } catch (const files::FileError& error) {
        FailUsage(std::string(error.what()) + "; nothing was written");
    }
}

}  // namespace

int RunLoad(const Invocation& invocation, Output& output)
{
    const servo::FileSettings settings = ReadOrFail(*invocation.file);
    for (const std::string& adjusted : settings.adjusted)
        Warn(*invocation.file + ": " + adjusted);
    const auto line = OpenLineOrFail(invocation.common);
    const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
    const auto mode = invocation.dryRun ? servo::WriteMode::DryRun : servo::WriteMode::WhenChanged;
    ReportBlockWrite(*line, servo, line->Session().Program(servo, settings.values, mode),
                     Json{{"file", *invocation.file}}, output);
    return kDone;
}

}  // namespace torvane::cli
