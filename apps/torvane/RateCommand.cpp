// torvane rate [--set R]: the servo's bit rate, or a new one.
#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "ServoText.h"
#include "servo/tasks/RateChange.h"

namespace torvane::cli {

int RunRate(const Invocation& invocation, Output& output)
{
    const auto line = OpenLineOrFail(invocation.common);
    // It reports the servo's rate even when it writes none: the servo must have answered.
    const servo::ServoAddress servo = FindAnsweringServoOrFail(*line, invocation.common);
    const std::string subject = Naming(*line, servo) + ": ";
    if (!invocation.newValue || *invocation.newValue == servo.bitRate) {
        Json result = AddressJson(servo);
        result["written"] = false;
        output.Result(result,
                      subject + (invocation.newValue ? "answers at this rate already: nothing written"
                                                     : "answers at " + std::to_string(servo.bitRate) + " bit/s"));
        return kDone;
    }
    const int newRate = *invocation.newValue;
    const servo::RateChange change = servo::ChangeServoRate(line->Session(), servo, newRate, StopOnInterruption());
    if (change.stopped)
        FailInterrupted();
    if (!change.probed())
        FailExchange(*line, servo, change.status, change.systemError, change.problem);
    CheckBlockWrite(*line, servo, change.write);
    Json result = AddressJson({servo.id, newRate});
    result["previous"] = servo.bitRate;
    result["written"] = true;
    output.Result(result, subject + "now answers at " + std::to_string(newRate) + " bit/s");
    return kDone;
}

}  // namespace torvane::cli
