#pragma once
// Giving a servo a new ID. The ID write carries no address: every servo at
// the line's rate takes it. So before writing, every ID at the servo's rate
// is probed (a harmless read each), and the write goes out only when exactly
// one servo answers there. The write counts as done only when the servo's
// answer equals the command byte, which carries the new ID (the window's
// check).
//
// Threads and time-outs: those of the session's operations it runs; the
// check costs 32 probes at one rate, the write the servo's 500 ms store pause.
#include <string>

#include "servo/Status.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::servo {

struct IdChange {
    Status status = Status::Ok;
    int systemError = 0;
    std::string problem;  // why nothing (or not the ID) was written; empty when the status says it all
    int bitRate = 0;
    int previousId = 0;
    int newId = 0;
    bool written = false;  // false also when the servo had the new ID already

    bool ok() const { return status == Status::Ok; }
};

// `current` finds the servo as FindServo does; `newId` is 0..31.
IdChange ChangeServoId(ServoSession& session, const ServoQuery& current, int newId);

}  // namespace torvane::servo
