#pragma once
// The line and the servo a command works on, from the common options: the
// port (given, or the only one present) opened in the fast style with
// --timeout, and the servo found from --id and --rate (ServoSearch.h).
// Failures end the command: no port or one that cannot be opened with
// status 3, several ports to choose from with status 2, no servo with 1.
#include <memory>

#include "Arguments.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/LineOpening.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::cli {

std::unique_ptr<servo::OpenedLine> OpenLineOrFail(const CommonOptions& options);

servo::ServoQuery QueryOf(const CommonOptions& options);
servo::ServoAddress FindServoOrFail(servo::OpenedLine& line, const CommonOptions& options);

}  // namespace torvane::cli
