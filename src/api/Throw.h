#pragma once
// How a failure of the tasks below becomes a torvane::Error: its kind
// follows from the status (a port failure is PortError whatever it
// concerned), its problem names the servo and the port, and its remedy and
// hint say what a user can do, for each front end to word (Error.hpp).
#include <optional>
#include <string>
#include <vector>

#include "servo/Status.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/LineOpening.h"
#include "torvane/Error.hpp"

namespace torvane::api {

// The kind a status of the tasks below is: a port failure is PortError
// whatever it concerned.
ErrorKind KindOf(servo::Status status);

// A failed exchange with `servo` (or with the line, when none) on `port`;
// `problem`, when given, says what happened in place of the status's words.
ErrorFields ExchangeFailureFields(const std::string& port, const std::optional<session::ServoAddress>& servo,
                                  servo::Status status, int systemError, const std::string& problem = {});
[[noreturn]] void ThrowExchangeFailure(const std::string& port, const std::optional<session::ServoAddress>& servo,
                                       servo::Status status, int systemError, const std::string& problem = {});

// Does nothing for a block write that was done; throws for every other outcome.
void CheckBlockWrite(const std::string& port, const session::ServoAddress& servo, const session::BlockWrite& write);
// Refused (status "check-words"): the servo's block fails the check-word
// guard; `refusal` says what was kept back (CheckWordsRefusal, CheckWordsMoveRefusal).
[[noreturn]] void ThrowCheckWordsFailed(const std::string& port, const session::ServoAddress& servo,
                                        const std::string& refusal);

[[noreturn]] void ThrowInvalidValue(const std::string& problem);
// An argument refused, named by `argument` ("hz") with its `value` ("0").
[[noreturn]] void ThrowInvalidArgument(const std::string& argument, const std::string& value,
                                       const std::string& problem);
[[noreturn]] void ThrowUnknownParameter(std::string_view name);
[[noreturn]] void ThrowFileError(const std::string& problem, int systemError = 0);
[[noreturn]] void ThrowSeveralServos(const std::string& port, const std::vector<session::ServoAddress>& servos);
// A write kept back because other servos hold the slot it would make, or
// answer where it would reach them too (`status`: "occupied", "wrong-answer").
[[noreturn]] void ThrowInTheWay(const std::string& port, const session::ServoAddress& servo, const std::string& status,
                                const std::string& problem, const std::vector<session::ServoAddress>& inTheWay);
// Why no line was opened: no port, several and none named, or the one named
// cannot be opened.
[[noreturn]] void ThrowNotOpened(const tasks::LineOpening& opening);

}  // namespace torvane::api
