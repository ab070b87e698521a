#pragma once
// How every front end words a failure of the line: whether it is the port's
// (or the wiring's) rather than the servo's, the short word for its status,
// the subject it concerns ("servo 17 at 625000 bit/s on COM9"), the remedy,
// and the check-word refusal. Written once here, so the command line, the
// Python module and the C++ API say the same; each front end gives only the
// words of its own user (how to list the servos, how to try again).
//
// Pure functions; any thread.
#include <string>

#include "servo/Status.h"
#include "servo/session/ServoSession.h"

namespace torvane::session {

// The port itself is closed, gone or failed: nothing more goes on this line.
bool IsPortDown(servo::Status status);
// The port or the line failed, not the servo: the port is down, nothing
// came back at all, not even the echo (wiring or power), or the adapter does
// not echo what it sends.
bool IsPortFailure(servo::Status status);

// A failure of the line, said of the port: "COM9: port error: ...", or
// "COM9 does not echo what it sends: ..." for an adapter without echo.
std::string LineFailureText(const std::string& port, servo::Status status, int systemError = 0);

// "no-answer", "short-answer", ...: the word scripts match on.
std::string StatusWord(servo::Status status);

// "servo 17 at 625000 bit/s on COM9"
std::string ServoSubject(const std::string& port, const ServoAddress& servo);

// What a front end's user types.
struct RemedyWords {
    std::string listServos;  // "torvane scan"
    std::string again;  // "run the command again"
};

// " — is the servo powered, ...?" (with its leading dash), or empty where a
// status has no remedy: SharedRemedy, then the front end's words where it
// takes them (NoAnswer: " (torvane scan lists the servos)"; PortGone:
// " and run the command again").
std::string Remedy(servo::Status status, const RemedyWords& words);
// The remedy's words every front end shares, without its dash: "is the
// servo powered, and are its ID and rate right?", "plug it back in", ...;
// empty where a status has none.
std::string SharedRemedy(servo::Status status);

// Why a block read cannot be written back: it fails the check-word guard.
std::string CheckWordsRefusal();
// Why a move is refused when the block read for its limiters fails the
// guard: its limiters may be garbled, so no target can be checked.
std::string CheckWordsMoveRefusal();

// The warning for a block read whose check words fail the guard (the values
// are still shown): "servo 1 at 115200 bit/s on COM9: the block read fails
// the check-word guard: ...".
std::string CheckWordsWarning(const std::string& subject);

}  // namespace torvane::session
