/*
 * Moves a servo to another bit rate, provided its ID is still free there. ChangeServoRate probes
 * the new rate first and calls WriteRate only when that probe met silence; otherwise the
 * RateChange says why nothing was written. The stop request is asked before the probe and again
 * before the write.
 */
#include "servo/tasks/RateChange.h"

#include "servo/session/LineScan.h"

namespace torvane::tasks {

using servo::Status;
using session::ServoAddress;

RateChange ChangeServoRate(session::ServoSession& session, const ServoAddress& servo, int newBitRate,
                           const StopRequest& stop)
{
    RateChange change;
    // Stands for every return ahead of the write; WriteRate's result replaces it as a whole.
    change.write.outcome = session::WriteOutcome::ReadFailed;
    if (StopAsked(stop)) {
        change.stopped = true;
        return change;
    }
    // Same ID, new rate: moving servo 5 from 115200 to 625000 probes ID 5 at 625000.
    const ServoAddress target{servo.id, newBitRate};
    const servo::Result<int> probe = session::ProbeBeforeWrite(session, target);
    if (probe.ok()) {
        change.status = Status::WrongAnswer;
        change.occupant = target;
        change.problem = "a servo " + std::to_string(servo.id) + " answers at " + std::to_string(newBitRate) +
                         " bit/s already; nothing was written (two servos with one ID at one rate cannot be told"
                         " apart)";
        return change;
    }
    // Only NoAnswer shows that the address is free. Any other failure leaves that open, so the
    // write is held back.
    if (probe.status != Status::NoAnswer) {
        change.status = probe.status;
        change.systemError = probe.systemError;
        change.problem = "the probe for ID " + std::to_string(servo.id) + " at " + std::to_string(newBitRate) +
                         " bit/s failed (" + servo::Describe(probe.status, probe.systemError) +
                         "); nothing was written";
        return change;
    }
    if (StopAsked(stop)) {
        change.stopped = true;
        return change;
    }
    change.write = session.WriteRate(servo, newBitRate);
    return change;
}

}  // namespace torvane::tasks
