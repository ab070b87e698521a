#pragma once
// The library's checks of what a caller gives, before anything is sent:
// each returns what it checked, or throws InvalidValue (UnknownParameter for
// a parameter name) with the message every front end shares.
#include <cstdint>
#include <string>

#include "servo/ParameterTable.h"
#include "torvane/Values.hpp"

namespace torvane::api {

int CheckedId(int id);
int CheckedRate(int bitsPerSecond);
// A target a position command carries; `asked` names it in the message
// ("position 0", "angle 30° (position 8389)").
int CheckedTarget(std::int64_t target, const std::string& asked);
// Values by name (machine or snake) as the core's table holds them, each
// within its range and writable ("; nothing was sent" ends the message).
servo::ParameterValues CheckedValues(const ParameterValues& values);
const servo::Parameter& ParameterOfName(std::string_view name);

}  // namespace torvane::api
