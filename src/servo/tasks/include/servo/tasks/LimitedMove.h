#pragma once
// A move that stays within the servo's limiters: its block is read, the
// target checked against limit-low..limit-high (Limiters.h), and only then
// the position command sent. A block that fails the check-word guard has no
// limiters to check against: the move is refused and nothing is sent. Shared by the command line and the Python
// module, so neither can send a target the servo's own settings forbid.
//
// Threads and time-outs: the session's (ServoSession.h).
#include <optional>
#include <string>

#include "servo/session/ServoSession.h"

namespace torvane::tasks {

struct LimitedMove {
    servo::Result<int> reported{};  // the position the servo reported, or the failing exchange's status
    std::optional<std::string> outsideLimiters{};  // set: the target was refused and nothing was sent
    bool checkWordsFailed = false;  // the block read fails the guard: refused, nothing was sent
    bool targetSent = false;  // the position command went on the line (answered or not)
};

LimitedMove MoveWithinLimiters(session::ServoSession& session, session::ServoAddress servo, int target);

}  // namespace torvane::tasks
