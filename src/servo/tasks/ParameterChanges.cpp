/*
 * Lists the parameters whose decoded values differ between two blocks, in table order; each change
 * points at its kParameters row instead of copying it, and equal blocks give an empty list.
 */
#include "servo/tasks/ParameterChanges.h"

namespace torvane::tasks {

using servo::DecodeParameter;
using servo::ParameterBlock;

std::vector<ParameterChange> ChangesBetween(const ParameterBlock& before, const ParameterBlock& after)
{
    std::vector<ParameterChange> changes;
    for (const servo::Parameter& parameter : servo::kParameters) {
        const int from = DecodeParameter(before, parameter);
        const int to = DecodeParameter(after, parameter);
        if (from != to)
            changes.push_back({&parameter, from, to});
    }
    return changes;
}

}  // namespace torvane::tasks
