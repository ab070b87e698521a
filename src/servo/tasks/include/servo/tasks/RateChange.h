#pragma once
// Moving a servo to another bit rate without making two servos of one: the
// servo's ID is probed at the new rate first, and when any servo answers
// there nothing is written (two servos with one ID at one rate answer every
// command at once, and the AND of their answers looks like one servo's).
// Then the rate write: read-modify-write of the block behind the check-word
// guard (ServoSession::WriteRate).
//
// Stopping: `stop` is asked before the probe and before the write.
// Threads and time-outs: those of the session's operations it runs.
#include <optional>
#include <string>

#include "servo/Status.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::tasks {

struct RateChange {
    servo::Status status = servo::Status::Ok;  // the probe's failure, or WrongAnswer when the slot is taken
    int systemError = 0;
    std::string problem;  // why nothing was written; empty when the status says it all
    std::optional<session::ServoAddress> occupant;  // the servo that answers at the new rate
    bool stopped = false;  // the stop request ended it before the write
    session::BlockWrite write;  // once the probe found the new rate free; its outcome says what was written

    bool probed() const { return status == servo::Status::Ok && !stopped; }
};

// `servo` as found (FindServo); `newBitRate` a rate of the rate table other than its own.
RateChange ChangeServoRate(session::ServoSession& session, const session::ServoAddress& servo, int newBitRate,
                           const StopRequest& stop = {});

}  // namespace torvane::tasks
