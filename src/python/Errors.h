#pragma once
// The module's exceptions, and how a failure of the servo core becomes one.
//
//   torvane.Error                       every failure the module reports
//     NoAnswer                          no complete answer: no servo, no echo, a short answer
//     Refused                           an answer that cannot be taken (wrong, too long, a bad
//                                       echo), or a block write the check-word guard kept back,
//                                       or an ID or rate write onto a slot another servo holds
//       Ambiguous                       several servos answer where one was meant
//     PortError                         the port cannot be opened, failed, is gone or is closed
//     FileError (also OSError)          an .SVB file that cannot be read or written
//     UnknownParameter (also KeyError)  a name that is not in the parameter table
//     InvalidValue (also ValueError)    a value outside its range; nothing was sent
//
// C++ code throws a ModuleError; the translator registered by RegisterErrors
// raises the matching Python exception, with the attributes `status` (a short
// word such as "short-answer"), `port`, `id` and `rate` (None where they do
// not apply).
// Threads: throw from any thread; the translation runs with the GIL held.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "servo/Status.h"
#include "servo/session/FailureWords.h"
#include "servo/session/ServoSession.h"

namespace torvane::python {

enum class ErrorKind { Error, NoAnswer, Refused, PortError, FileError, UnknownParameter, InvalidValue, Ambiguous };

// What a failure concerns; empty where it does not apply.
struct Concerning {
    std::string port;
    std::optional<int> id;
    std::optional<int> rate;
};

class ModuleError : public std::runtime_error {
public:
    ModuleError(ErrorKind kind, const std::string& message, std::string status, Concerning concerning = {})
        : std::runtime_error(message), kind_(kind), status_(std::move(status)), concerning_(std::move(concerning))
    {}
    ErrorKind Kind() const { return kind_; }
    const std::string& StatusWord() const { return status_; }
    const Concerning& About() const { return concerning_; }

private:
    ErrorKind kind_;
    std::string status_;
    Concerning concerning_;
};

// Creates the exception classes in `module` and registers the translator.
void RegisterErrors(pybind11::module_& module);

using servo::StatusWord;

// A failed exchange with the servo `servo` (or with the line, when none) on
// the port `port`: the kind follows from the status; `problem`, when given,
// says what happened in place of the status's words. The message names the
// servo and the port and ends with a remedy where there is one.
[[noreturn]] void RaiseExchangeFailure(const std::string& port, const std::optional<servo::ServoAddress>& servo,
                                       servo::Status status, int systemError, const std::string& problem = {});

// Does nothing for a block write that was done; raises for every other outcome.
void CheckBlockWrite(const std::string& port, const servo::ServoAddress& servo, const servo::BlockWrite& write);

[[noreturn]] void RaiseInvalidValue(const std::string& message);

// Several servos answer on `port` where one was meant: Ambiguous, listing them.
[[noreturn]] void RaiseSeveralServos(const std::string& port, const std::vector<servo::ServoAddress>& servos);

// A write to `servo` kept back because another servo holds the slot it
// would make (`problem` names it): Refused, status "occupied".
[[noreturn]] void RaiseOccupied(const std::string& port, const servo::ServoAddress& servo, const std::string& problem);

}  // namespace torvane::python
