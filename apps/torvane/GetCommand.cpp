// torvane get [PARAM...]: the parameter block, by the parameter table's names.
#include <variant>

#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "ServoText.h"
#include "servo/tasks/ParameterAssignments.h"

namespace torvane::cli {

int RunGet(const Invocation& invocation, Output& output)
{
    // Names are resolved before the port is opened, so an unknown one ends with status 2 and no
    // exchange.
    const auto named = servo::ParametersNamed(invocation.parameters);
    if (const auto* problem = std::get_if<std::string>(&named))
        FailUsage(*problem);
    // A reference into named, which must therefore live as long as rows is used.
    const auto& rows = std::get<std::vector<const servo::Parameter*>>(named);
    const auto line = OpenLineOrFail(invocation.common);
    const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
    // One read of the whole block serves all rows, however many parameters were asked for.
    const servo::ParameterBlock block = ReadBlockOrFail(*line, servo);
    Json result = AddressJson(servo);
    result["parameters"] = ParametersJson(block, rows);
    output.Result(result, Naming(*line, servo) + ":\n" + ParametersText(block, rows));
    return kDone;
}

}  // namespace torvane::cli
