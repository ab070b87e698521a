#pragma once
// What changes between two blocks, parameter by parameter of the table:
// what a write did, or would do.
//
// Pure functions; any thread.
#include <vector>

#include "servo/ParameterBlock.h"
#include "servo/ParameterTable.h"

namespace torvane::servo {

struct ParameterChange {
    const Parameter* parameter;
    int from;
    int to;

    bool operator==(const ParameterChange&) const = default;
};

// Every row whose value differs between the blocks, in table order.
std::vector<ParameterChange> ChangesBetween(const ParameterBlock& before, const ParameterBlock& after);

}  // namespace torvane::servo
