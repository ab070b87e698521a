#pragma once
// The kind of failure a status of the tasks below is (a port failure is
// PortError whatever it concerned), by the one table of kinds
// (torvane/Error.hpp). Not installed: for the command line, which still
// words the failures of the tasks itself, so it ends each with the status
// the library's kind has.
#include "servo/Status.h"
#include "torvane/Error.hpp"

namespace torvane::api {

ErrorKind KindOf(servo::Status status);

}  // namespace torvane::api
