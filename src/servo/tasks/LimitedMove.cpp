#include "servo/tasks/LimitedMove.h"

#include "servo/Limiters.h"

namespace torvane::servo {

LimitedMove MoveWithinLimiters(ServoSession& session, ServoAddress servo, int target)
{
    const Result<ParameterBlock> block = session.ReadBlock(servo);
    if (!block.ok())
        return {{block.status, 0, block.systemError}, std::nullopt};
    if (auto refusal = CheckWithinLimiters(target, LimiterRangeOf(block.value)))
        return {{}, std::move(refusal)};
    return {session.Move(servo, target), std::nullopt, true};
}

}  // namespace torvane::servo
