#pragma once
// Giving a servo a new ID. The ID write carries no address: every servo at
// the line's rate takes it. So before writing, every ID at the servo's rate
// is probed (a harmless read each), and the write goes out only when exactly
// one servo answers there. Nor may the new ID be another servo's at any
// rate: it is probed at the other rates first, and a servo answering there
// keeps the write back (two servos with one ID at one rate cannot be told
// apart afterwards, and one at another rate would be a guess for every later
// command without a rate). The write counts as done only when the servo's
// answer equals the command byte, which carries the new ID (the window's
// check).
//
// Threads and time-outs: those of the session's operations it runs; the
// check costs 32 probes at one rate and one at each other rate, the write the
// servo's 500 ms store pause. `stop` is asked before every frame (ServoSearch.h).
#include <optional>
#include <string>
#include <vector>

#include "servo/Status.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::tasks {

struct IdChange {
    servo::Status status = servo::Status::Ok;
    int systemError = 0;
    std::string problem;  // why nothing (or not the ID) was written; empty when the status says it all
    int bitRate = 0;
    int previousId = 0;
    int newId = 0;
    bool written = false;  // false also when the servo had the new ID already
    bool stopped = false;  // the stop request ended it; nothing more was sent
    std::optional<session::ServoAddress> occupant;  // the servo that holds the new ID already (status WrongAnswer)
    std::vector<session::ServoAddress> answering;  // several servos where `current` meant one (status WrongAnswer)

    bool ok() const { return status == servo::Status::Ok && !stopped; }
};

// `current` finds the servo as FindServo does; `newId` is 0..31.
IdChange ChangeServoId(session::ServoSession& session, const ServoQuery& current, int newId,
                       const StopRequest& stop = {});

}  // namespace torvane::tasks
