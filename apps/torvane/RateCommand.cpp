// torvane rate [--set R]: the servo's bit rate, or a new one.
#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "ServoText.h"

namespace torvane::cli {

int RunRate(const Invocation& invocation, Output& output)
{
    const auto line = OpenLineOrFail(invocation.common);
    const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
    const std::string id = "servo " + std::to_string(servo.id);
    if (!invocation.newValue || *invocation.newValue == servo.bitRate) {
        Json result = AddressJson(servo);
        result["written"] = false;
        output.Result(result, invocation.newValue ? id + " answers at " + std::to_string(servo.bitRate) +
                                                            " bit/s already: nothing written"
                                                  : id + " answers at " + std::to_string(servo.bitRate) + " bit/s");
        return kDone;
    }
    const int newRate = *invocation.newValue;
    CheckBlockWrite(*line, servo, line->Session().WriteRate(servo, newRate));
    Json result = AddressJson({servo.id, newRate});
    result["previous"] = servo.bitRate;
    result["written"] = true;
    output.Result(result, id + " now answers at " + std::to_string(newRate) + " bit/s (was " +
                                  std::to_string(servo.bitRate) + ")");
    return kDone;
}

}  // namespace torvane::cli
