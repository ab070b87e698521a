#pragma once
// How a failure of the tasks below becomes a torvane::Error: its kind
// follows from the status (a port failure is PortError whatever it
// concerned), its message names the servo and the port and ends with the
// remedy, worded for a C++ program. Not installed: the command line and the
// Python module take the kind of a status from here too, so each front end
// ends a failure as the one table of kinds says (torvane/Error.hpp).
#include <optional>
#include <string>
#include <vector>

#include "servo/Status.h"
#include "servo/session/ServoSession.h"
#include "torvane/Error.hpp"

namespace torvane {
struct LineState;
}

namespace torvane::api {

// The hints a front end gives its own user; a torvane::Line made with them
// words every message of its calls so.
struct Wording {
    std::string listServos = "Line::Scan()";  // the call that lists the servos
    std::string chooseServo = "choose one by its ID (and rate)";
    std::string readBack = "read the servo back";
    std::string openLine = "torvane::Line";  // how a port is named: torvane::Line("COM9")
    // How Line::Play's options are written, as they stand before a value.
    std::string hzOption = ".hz = ";
    std::string tempoOption = ".tempo = ";
    std::string loopsOption = ".loops = ";
};

ErrorKind KindOf(servo::Status status);

// A failed exchange with `servo` (or with the line, when none);
// `problem`, when given, says what happened in place of the status's words.
[[noreturn]] void ThrowExchangeFailure(const LineState& line, const std::optional<servo::ServoAddress>& servo,
                                       servo::Status status, int systemError, const std::string& problem = {});

// Does nothing for a block write that was done; throws for every other outcome.
void CheckBlockWrite(const LineState& line, const servo::ServoAddress& servo, const servo::BlockWrite& write);
// Refused (status "check-words"): the servo's block fails the check-word
// guard; `refusal` says what was kept back (CheckWordsRefusal, CheckWordsMoveRefusal).
[[noreturn]] void ThrowCheckWordsFailed(const LineState& line, const servo::ServoAddress& servo,
                                        const std::string& refusal);

[[noreturn]] void ThrowInvalidValue(const std::string& message);
[[noreturn]] void ThrowSeveralServos(const LineState& line, const std::vector<servo::ServoAddress>& servos);
// A write kept back because another servo holds the slot it would make.
[[noreturn]] void ThrowOccupied(const std::string& port, const servo::ServoAddress& servo, const std::string& problem);

int CheckedId(int id);
int CheckedRate(int bitsPerSecond);

}  // namespace torvane::api
