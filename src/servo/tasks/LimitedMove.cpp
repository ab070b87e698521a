#include "servo/tasks/LimitedMove.h"

#include "servo/Limiters.h"

namespace torvane::tasks {

using servo::CheckWithinLimiters;
using servo::LimiterRange;
using servo::LimiterRangeOf;
using servo::ParameterBlock;
using servo::Result;
using session::ServoAddress;

using session::ServoSession;

LimitedMove MoveWithinLimiters(ServoSession& session, ServoAddress servo, int target)
{
    const Result<ParameterBlock> block = session.ReadBlock(servo);
    if (!block.ok())
        return {.reported = {block.status, 0, block.systemError}};
    const std::optional<LimiterRange> range = LimiterRangeOf(block.value);
    if (!range)
        return {.checkWordsFailed = true};
    if (auto refusal = CheckWithinLimiters(target, *range))
        return {.outsideLimiters = std::move(refusal)};
    return {.reported = session.Move(servo, target), .targetSent = true};
}

}  // namespace torvane::tasks
