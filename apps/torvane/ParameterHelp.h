#pragma once
// The parameter table as get --help and set --help end with it: each
// parameter's name, label and range (or "read only") and unit, from
// torvane::Parameters(). The manual page's PARAMETERS section is made from it.
#include <string>

namespace torvane::cli {

std::string ParameterTable();

}  // namespace torvane::cli
