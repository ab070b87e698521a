#pragma once
// How the command line ends when something goes wrong: a CommandFailure
// carries the exit status and one line for stderr, ready for a user
// ("servo 1 at 115200 bit/s on COM9: no answer (...) — is it powered ...?").
//
// Exit statuses: 0 done; 1 the servo did not answer or refused; 2 wrong
// usage, or a file that cannot be read or written; 3 no port, several and
// none named, or the port could not be opened or failed, or the line gave no echo; 130 stopped by Ctrl+C before it was done.
// A failed exchange ends as the table of failure kinds says (torvane/Error.hpp).
#include <optional>
#include <stdexcept>
#include <string>

#include "servo/Status.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/LineOpening.h"

namespace torvane::cli {

inline constexpr int kDone = 0;
inline constexpr int kServoFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kPortFailed = 3;
inline constexpr int kInterrupted = 130;

class CommandFailure : public std::runtime_error {
public:
    CommandFailure(int exitStatus, const std::string& message) : std::runtime_error(message), exitStatus_(exitStatus) {}
    int ExitStatus() const { return exitStatus_; }

private:
    int exitStatus_;
};

[[noreturn]] void FailUsage(const std::string& message);

// A failed exchange: a port failure ends with status 3, the servo's with 1.
// `problem`, when given, says what happened in place of the status's words.
[[noreturn]] void FailExchange(const servo::OpenedLine& line, const std::optional<servo::ServoAddress>& servo,
                               servo::Status status, int systemError, const std::string& problem = {});

// Status 1: the servo's block fails the check-word guard; `refusal` says
// what was kept back (CheckWordsRefusal, CheckWordsMoveRefusal).
[[noreturn]] void FailCheckWords(const servo::OpenedLine& line, const servo::ServoAddress& servo,
                                 const std::string& refusal);

// A block write that did not happen or was not confirmed.
void CheckBlockWrite(const servo::OpenedLine& line, const servo::ServoAddress& servo, const servo::BlockWrite& write);

// "torvane: warning: ..." on stderr; the command goes on.
void Warn(const std::string& message);

// "servo 1 at 115200 bit/s on COM9"
std::string Naming(const servo::OpenedLine& line, const servo::ServoAddress& servo);

}  // namespace torvane::cli
