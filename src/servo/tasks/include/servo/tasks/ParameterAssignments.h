#pragma once
// Parameter values by the machine names of the parameter table, as a user or
// a script writes them ("stretch=80 limit-high=11000"), checked against the
// table before anything is sent; and what changes between two blocks, by
// the same names.
//
// Pure functions; any thread.
#include <string>
#include <variant>
#include <vector>

#include "servo/ParameterBlock.h"
#include "servo/ParameterTable.h"

namespace torvane::servo {

// The values of "NAME=VALUE" texts (decimal integers), or the first reason
// they cannot be written, as a sentence: malformed, unknown name (listing the
// names), not an integer, given twice, read-only, out of range (naming it).
std::variant<ParameterValues, std::string> ParseAssignments(const std::vector<std::string>& texts);

// The rows of the names given (all rows, in table order, for none), or the
// sentence about the first unknown name.
std::variant<std::vector<const Parameter*>, std::string> ParametersNamed(const std::vector<std::string>& names);

// "stretch, speed, ..., version": every machine name, in table order.
std::string ParameterNames();

struct ParameterChange {
    const Parameter* parameter;
    int from;
    int to;

    bool operator==(const ParameterChange&) const = default;
};

// Every row whose value differs between the blocks, in table order.
std::vector<ParameterChange> ChangesBetween(const ParameterBlock& before, const ParameterBlock& after);

}  // namespace torvane::servo
