// torvane id [--set N]: the servo's ID, or a new one.
#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "ServoText.h"
#include "servo/tasks/IdChange.h"

namespace torvane::cli {
namespace {

void PrintId(Output& output, const servo::ServoAddress& servo)
{
    output.Result(AddressJson(servo),
                  "ID " + std::to_string(servo.id) + " at " + std::to_string(servo.bitRate) + " bit/s");
}

void ChangeId(servo::OpenedLine& line, const Invocation& invocation, Output& output)
{
    const servo::IdChange change =
            servo::ChangeServoId(line.Session(), QueryOf(invocation.common), *invocation.newValue);
    if (!change.ok()) {
        const std::optional<servo::ServoAddress> servo =
                change.bitRate != 0 ? std::optional(servo::ServoAddress{change.previousId, change.bitRate})
                                    : std::nullopt;
        FailExchange(line, servo, change.status, change.systemError, change.problem);
    }
    Json result = AddressJson({change.newId, change.bitRate});
    result["previous"] = change.previousId;
    result["written"] = change.written;
    const std::string text =
            change.written ? "ID " + std::to_string(change.previousId) + " -> " + std::to_string(change.newId) +
                                     " at " + std::to_string(change.bitRate) + " bit/s"
                           : "the servo has ID " + std::to_string(change.newId) + " already: nothing written";
    output.Result(result, text);
}

}  // namespace

int RunId(const Invocation& invocation, Output& output)
{
    const auto line = OpenLineOrFail(invocation.common);
    if (invocation.newValue)
        ChangeId(*line, invocation, output);
    else
        PrintId(output, FindServoOrFail(*line, invocation.common));
    return kDone;
}

}  // namespace torvane::cli
