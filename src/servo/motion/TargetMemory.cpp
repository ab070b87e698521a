/*
 * Remembers the last target sent to each servo. RememberingOutput passes commands on to another
 * output and updates the shared TargetMemory by their outcome, after the command returns, so the
 * memory's lock is not held while the line is busy.
 */
#include "servo/motion/TargetMemory.h"

#include "servo/Silence.h"

namespace torvane::motion {

using servo::Result;

using servo::Status;

// Returns a copy, so the caller can go through it without the lock.
std::map<int, int> TargetMemory::All() const
{
    const std::lock_guard lock(guard_);
    return targets_;
}

std::optional<int> TargetMemory::LastOf(int id) const
{
    const std::lock_guard lock(guard_);
    const auto found = targets_.find(id);
    return found == targets_.end() ? std::nullopt : std::optional<int>(found->second);
}

void TargetMemory::Note(int id, int target)
{
    const std::lock_guard lock(guard_);
    targets_[id] = target;
}

// One lock covers the whole map, so a reader never sees half of it. Servos not in `sent` keep
// their targets.
void TargetMemory::Note(const std::map<int, int>& sent)
{
    const std::lock_guard lock(guard_);
    for (const auto& [id, target] : sent)
        targets_[id] = target;
}

void TargetMemory::Forget(int id)
{
    const std::lock_guard lock(guard_);
    targets_.erase(id);
}

void TargetMemory::Forget(const std::vector<int>& ids)
{
    const std::lock_guard lock(guard_);
    for (const int id : ids)
        targets_.erase(id);
}

bool TargetWentOut(Status status) { return status == Status::Ok || servo::IsMissedAnswer(status); }

Result<int> RememberingOutput::SendTarget(int id, int target)
{
    const Result<int> sent = output_.SendTarget(id, target);
    if (TargetWentOut(sent.status))
        memory_.Note(id, target);
    return sent;
}

// Only a refusal as InvalidValue, Busy or PortClosed keeps the remembered target.
Result<int> RememberingOutput::Free(int id)
{
    const Result<int> freed = output_.Free(id);
    // A free request that may have arrived leaves no target to start from.
    if (freed.status != Status::InvalidValue && freed.status != Status::Busy && freed.status != Status::PortClosed)
        memory_.Forget(id);
    return freed;
}

}  // namespace torvane::motion
