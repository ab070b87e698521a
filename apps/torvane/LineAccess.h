#pragma once
// The line and the servo a command works on, from the common options: the
// port (given, or the only one present) opened in the fast style with
// --timeout, and the servo found from --id and --rate (ServoSearch.h).
// Failures end the command: no port or one that cannot be opened with
// status 3, several ports or several servos to choose from with status 2,
// no servo with 1, Ctrl+C or SIGTERM during the search with 130 (the search
// sends nothing more once it was asked to stop).
#include <memory>
#include <string>

#include "Arguments.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/LineOpening.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::cli {

std::unique_ptr<servo::OpenedLine> OpenLineOrFail(const CommonOptions& options);

// Why the line was not opened, with the hint for this program's user.
std::string NotOpenedText(const servo::LineOpening& opening);

servo::ServoQuery QueryOf(const CommonOptions& options);
servo::ServoAddress FindServoOrFail(servo::OpenedLine& line, const CommonOptions& options);
// The same, once the servo answered (FindAnsweringServo): for a command
// that reports the servo without an exchange of its own.
servo::ServoAddress FindAnsweringServoOrFail(servo::OpenedLine& line, const CommonOptions& options);

// The servo's block; a warning on stderr when it fails the check-word guard.
servo::ParameterBlock ReadBlockOrFail(servo::OpenedLine& line, const servo::ServoAddress& servo);

// Ctrl+C, SIGTERM or SIGHUP has come (Interruption.h).
servo::StopRequest StopOnInterruption();
// Ends the command with status 130 (when a signal has come).
[[noreturn]] void FailInterrupted();
void FailIfInterrupted();

// "3 servos answer on COM9: ...: choose one with --id (and --rate)", status 2.
[[noreturn]] void FailSeveralServos(const servo::OpenedLine& line, const std::vector<servo::ServoAddress>& servos);

}  // namespace torvane::cli
