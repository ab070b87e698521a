#pragma once
// A motion on a real line: the checks before anything moves, and the output
// a play sends through.
//
// Before a play (and before a group move) every servo is found at the rate
// and its block read; each target is checked against that servo's limiter
// range (Limiters.h, the one target check that every move makes). A servo
// missing, a block that fails the check-word guard (no limiters to trust) or
// a target refused: nothing is sent.
//
// Threads and time-outs: the session's (ServoSession.h). A HeldLineOutput
// holds the line from its construction to its destruction, so no other
// caller's exchange comes between two ticks.
#include <optional>
#include <string>
#include <vector>

#include "servo/Limiters.h"
#include "servo/motion/MotionFile.h"
#include "servo/motion/Player.h"
#include "servo/session/ServoSession.h"

namespace torvane::motion {

struct ServoOnLine {
    int id;
    servo::LimiterRange range;
};

struct LineCheck {
    std::vector<ServoOnLine> servos;  // every servo found, in ID order
    // A servo that did not answer its block read: its ID and the status.
    std::optional<int> failedId;
    servo::Status status = servo::Status::Ok;
    int systemError = 0;
    // A servo whose block read fails the check-word guard: its limiters are no limits to trust.
    std::optional<int> checkWordsFailedId;
    // A target outside a servo's range: "servo 4, frame 2 (\"kneel\"): position 12500 is outside ...".
    std::optional<std::string> refusal;

    bool ok() const { return !failedId && !checkWordsFailedId && !refusal; }
};

// Reads each servo's block at `bitRate` and checks every target of `frames`.
LineCheck CheckOnLine(session::ServoSession& session, int bitRate, const std::vector<int>& ids,
                      const std::vector<MotionFrame>& frames, const Motion& namingMotion);
LineCheck CheckMotionOnLine(session::ServoSession& session, const Motion& motion);

// The line held and at the motion's rate for as long as this lives; Busy for
// every command when the line could not be held, and the port's failure when
// the rate could not be set.
class HeldLineOutput : public MotionOutput {
public:
    HeldLineOutput(session::ServoSession& session, int bitRate);

    servo::Result<int> SendTarget(int id, int target) override;
    servo::Status SetSpeed(int id, int value) override;
    servo::Status SetStretch(int id, int value) override;
    servo::Result<int> Free(int id) override;

private:
    servo::Transactor& line_;
    servo::LineHold hold_;
    servo::PortResult ready_;
};

struct GroupMove {
    ServoValues targets;  // servo ID -> target, sent in ID order
    std::optional<int> speed;  // set on each servo first
    std::optional<int> stretch;
};

struct GroupMoveResult {
    LineCheck check;  // when not ok, nothing was sent
    ServoValues reported;  // the position each servo reported to its target
    std::optional<int> failedId;  // the servo whose exchange failed; the ones before it moved
    servo::Status status = servo::Status::Ok;
    int systemError = 0;
};

// Every servo checked first, then, servo by servo in ID order, speed and
// stretch set and the target sent at once.
GroupMoveResult MoveGroup(session::ServoSession& session, int bitRate, const GroupMove& move);

// The free request to each servo in ID order; stops at the first failure.
GroupMoveResult FreeGroup(session::ServoSession& session, int bitRate, const std::vector<int>& ids);

}  // namespace torvane::motion
