#pragma once
// How servo values read in text and in JSON: parameters with their units
// (limiters also as angles), positions with their angles, the changes a
// write makes, and the servo's address.
#include <optional>
#include <string>
#include <vector>

#include "Output.h"
#include "servo/ParameterBlock.h"
#include "servo/ParameterTable.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/ParameterAssignments.h"

namespace torvane::cli {

// {"id": 1, "rate": 115200}
Json AddressJson(const servo::ServoAddress& servo);

// {"id": 1, "rate": 115200, "target": 7500, "position": 7496, "angle": 0}; no target for a free request
Json PositionJson(const servo::ServoAddress& servo, std::optional<int> target, int position);

// "11500 servo units (135°)", "60"
std::string ValueText(const servo::Parameter& parameter, int value);
// "7500 (0°)"
std::string PositionText(int position);

// One "name  value" line a parameter, names aligned.
std::string ParametersText(const servo::ParameterBlock& block, const std::vector<const servo::Parameter*>& rows);
// "version 18, stretch 60, ..."
std::string ParametersInline(const servo::ParameterBlock& block);
Json ParametersJson(const servo::ParameterBlock& block, const std::vector<const servo::Parameter*>& rows);
std::vector<const servo::Parameter*> AllParameters();

// "stretch: 60 -> 80" lines; empty for none.
std::string ChangesText(const std::vector<servo::ParameterChange>& changes);
Json ChangesJson(const std::vector<servo::ParameterChange>& changes);

}  // namespace torvane::cli
