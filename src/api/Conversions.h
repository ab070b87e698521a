#pragma once
// The public forms of the core's values: a port report as PortInfo, servo
// addresses, a block read as BlockValues, an errno as a std::error_code.
#include <string>
#include <system_error>
#include <vector>

#include "servo/ParameterBlock.h"
#include "servo/PortSurvey.h"
#include "servo/session/ServoSession.h"
#include "torvane/Line.hpp"

namespace torvane::api {

PortInfo PortInfoOf(const servo::PortReport& report);
std::vector<ServoAddress> AddressesOf(const std::vector<session::ServoAddress>& servos);
// Every parameter by machine name, whether the check words pass the guard,
// and the warning naming `servo` on `port` when they do not.
BlockValues ValuesOf(const servo::ParameterBlock& block, const std::string& port, const session::ServoAddress& servo);
// Empty for 0.
std::error_code SystemError(int systemError);

}  // namespace torvane::api
