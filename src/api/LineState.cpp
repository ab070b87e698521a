/*
 * Guards the use of one opened line across threads and remembers the last target sent to each
 * servo. An operation calls Use() and keeps the LineUse while it talks to the port; Close() sets
 * closed, wakes sleepers and waits for the other threads' uses. Long operations poll StopRequest()
 * and pass the outcome to ThrowIfStopped, which picks the error. The target memory is reached
 * under the same guard, but it works whether or not the line is open.
 */
#include "LineState.h"

#include <algorithm>

#include "servo/session/FailureWords.h"

namespace torvane {
namespace {

// The longest sleep between two looks at the stop request.
constexpr auto kLongestSleep = std::chrono::milliseconds(10);

}  // namespace

LineUse::LineUse(LineState& state, std::shared_ptr<servo::OpenedLine> line) : state_(state), line_(std::move(line)) {}

LineUse::~LineUse()
{
    const std::lock_guard lock(state_.guard);
    // Let go under the lock, so a Close() that saw this use end holds the
    // last reference and the port is closed when it returns.
    line_.reset();
    // find gives one entry of the multiset, so nested uses by the same thread are counted off one
    // at a time.
    state_.users.erase(state_.users.find(std::this_thread::get_id()));
    state_.changed.notify_all();
}

LineUse LineState::Use()
{
    const std::lock_guard lock(guard);
    // During a Close() that is still waiting, opened is set and closed is already true, so the
    // flag is what keeps new uses out.
    if (!opened || closed.load())
        throw PortError(ErrorKind::PortError, port + ": the line is closed",
                        servo::StatusWord(servo::Status::PortClosed), {port, std::nullopt, std::nullopt});
    users.insert(std::this_thread::get_id());
    return LineUse(*this, opened);
}

void LineState::Close()
{
    // Outlives the lock below, so if this is the last reference the port closes after the guard is
    // released.
    std::shared_ptr<servo::OpenedLine> closing;
    std::unique_lock lock(guard);
    closed.store(true);
    changed.notify_all();
    const auto self = std::this_thread::get_id();
    // Waiting releases the guard, which lets each LineUse destructor take it and remove its entry.
    // The calling thread's own uses are left out, since waiting for them would never end.
    changed.wait(lock,
                 [&] { return std::all_of(users.begin(), users.end(), [&](auto user) { return user == self; }); });
    closing.swap(opened);
}

servo::StopRequest LineState::StopRequest()
{
    return [this] { return closed.load() || servo::StopAsked(stop); };
}

void LineState::ThrowIfStopped(bool stopped, const std::string& during) const
{
    if (!stopped)
        return;
    // A closed line takes precedence, even if the caller's stop request was set too.
    if (Closed())
        ThrowClosed(during);
    throw Stopped();
}

void LineState::ThrowClosed(const std::string& during) const
{
    throw PortError(ErrorKind::PortError, port + ": the line was closed" + during + "; nothing more was sent",
                    servo::StatusWord(servo::Status::PortClosed), {port, std::nullopt, std::nullopt});
}

bool LineState::SleepUntil(servo::TimePoint deadline)
{
    std::unique_lock lock(guard);
    return !changed.wait_until(lock, deadline, [this] { return closed.load(); });
}

bool LineState::WaitUntil(servo::TimePoint deadline)
{
    const servo::StopRequest asked = StopRequest();
    for (auto now = servo::Clock::now(); now < deadline; now = servo::Clock::now()) {
        if (asked())
            return false;
        SleepUntil(std::min(deadline, now + kLongestSleep));
    }
    // Asked once more after the deadline, so a stop during the last sleep still counts, as does
    // one when the deadline had already passed.
    return !asked();
}

std::map<int, int> LineState::LastTargets() const
{
    // Returns a copy made under the lock, so the caller can read it while other threads note new
    // targets.
    const std::lock_guard lock(guard);
    return lastTargets;
}

void LineState::NoteTargets(const std::map<int, int>& sent)
{
    const std::lock_guard lock(guard);
    // Merges into the memory: servos not in this call keep their earlier target.
    for (const auto& [id, target] : sent)
        lastTargets[id] = target;
}

void LineState::ForgetTargets(const std::vector<int>& ids)
{
    const std::lock_guard lock(guard);
    // An ID with no remembered target is passed over without error.
    for (const int id : ids)
        lastTargets.erase(id);
}

}  // namespace torvane
