// torvane id [--set N]: the servo's ID, or a new one.
#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "ServoText.h"
#include "servo/tasks/IdChange.h"

namespace torvane::cli {
namespace {

void PrintId(const servo::OpenedLine& line, Output& output, const servo::ServoAddress& servo)
{
    output.Result(AddressJson(servo), Naming(line, servo) + ": ID " + std::to_string(servo.id));
}

void ChangeId(servo::OpenedLine& line, const Invocation& invocation, Output& output)
{
    const servo::ServoAddress servo = FindServoOrFail(line, invocation.common);
    const servo::IdChange change =
            servo::ChangeServoId(line.Session(), {servo.id, servo.bitRate}, *invocation.newValue, StopOnInterruption());
    if (change.stopped)
        FailInterrupted();
    if (!change.ok())
        FailExchange(line, servo, change.status, change.systemError, change.problem);
    Json result = AddressJson({change.newId, change.bitRate});
    result["previous"] = change.previousId;
    result["written"] = change.written;
    const std::string text = change.written
                                     ? "ID " + std::to_string(change.previousId) + " -> " + std::to_string(change.newId)
                                     : "has ID " + std::to_string(change.newId) + " already: nothing written";
    output.Result(result, Naming(line, servo) + ": " + text);
}

}  // namespace

int RunId(const Invocation& invocation, Output& output)
{
    const auto line = OpenLineOrFail(invocation.common);
    if (invocation.newValue)
        ChangeId(*line, invocation, output);
    else
        PrintId(*line, output, FindAnsweringServoOrFail(*line, invocation.common));
    return kDone;
}

}  // namespace torvane::cli
