/*
 * Moves a servo only to a target within its own limiters, read from it anew for each move; a
 * failed read, failed check words or a target outside the range returns before Move is called.
 */
#include "servo/tasks/LimitedMove.h"

#include "servo/Limiters.h"

namespace torvane::tasks {

LimitedMove MoveWithinLimiters(session::ServoSession& session, session::ServoAddress servo, int target)
{
    const servo::Result<servo::ParameterBlock> block = session.ReadBlock(servo);
    if (!block.ok())
        return {.reported = {block.status, 0, block.systemError}};
    const std::optional<servo::LimiterRange> range = servo::LimiterRangeOf(block.value);
    if (!range)
        return {.checkWordsFailed = true};
    if (auto refusal = servo::CheckWithinLimiters(target, *range))
        return {.outsideLimiters = std::move(refusal)};
    return {.reported = session.Move(servo, target), .targetSent = true};
}

}  // namespace torvane::tasks
