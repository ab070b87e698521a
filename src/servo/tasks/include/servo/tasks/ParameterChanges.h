#pragma once
// What changes between two blocks, parameter by parameter of the table:
// what a write did, or would do.
//
// Pure functions; any thread.
#include <vector>

#include "servo/ParameterBlock.h"
#include "servo/ParameterTable.h"

namespace torvane::tasks {

struct ParameterChange {
    const servo::Parameter* parameter;
    int from;
    int to;

    bool operator==(const ParameterChange&) const = default;
};

// Every row whose value differs between the blocks, in table order.
std::vector<ParameterChange> ChangesBetween(const servo::ParameterBlock& before, const servo::ParameterBlock& after);

}  // namespace torvane::tasks
