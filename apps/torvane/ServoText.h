#pragma once
// How servo values read in text and in JSON: parameters with their units
// (positions also as angles), positions with their angles, the changes a
// write makes, a servo's address, servo values of a group ("3=7500 4=8000").
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Output.h"
#include "torvane/Line.hpp"

namespace torvane::cli {

// {"id": 1, "rate": 115200}
Json AddressJson(int id, int rate);
Json AddressJson(const torvane::Servo& servo);

// {"id": 1, "rate": 115200, "target": 7500, "position": 7496, "angle": 0}; no target for a free request
Json PositionJson(int id, int rate, std::optional<int> target, int position);

// "7500 (0°)"
std::string PositionText(int position);
// "11500 servo units (135°)", "60"
std::string ValueText(const torvane::ParameterInfo& parameter, int value);

// The parameters named (every one when none is), in the table's order as
// `names` are checked: UnknownParameter for a name not in the table.
std::vector<const torvane::ParameterInfo*> ParametersNamed(const std::vector<std::string>& names);

// One "name  value" line a parameter, names aligned.
std::string ParametersText(const torvane::ParameterValues& values,
                           const std::vector<const torvane::ParameterInfo*>& rows);
// "stretch 60, speed 100, ..."
std::string ParametersInline(const torvane::ParameterValues& values);
// {"stretch": 60, "limit_high": 11500, ...}: the JSON names, "_" for "-"
Json ParametersJson(const torvane::ParameterValues& values, const std::vector<const torvane::ParameterInfo*>& rows);

// "stretch: 60 -> 80" lines in the table's order; empty for none.
std::string ChangesText(const torvane::Changes& changes);
// [{"parameter": "stretch", "from": 60, "to": 80}, ...]
Json ChangesJson(const torvane::Changes& changes);

// "3=7500 4=8000"
std::string ServoValuesText(const std::map<int, int>& values);
// {"3": 7500, "4": 8000}
Json ServoValuesJson(const std::map<int, int>& values);

}  // namespace torvane::cli
