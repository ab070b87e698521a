/*
 * Shares one opened line between threads and lets it be closed without cutting off a running
 * operation. Use() records the calling thread and gives out a further reference to the line; the
 * end of the LineUse takes both back and signals changed_. Close() refuses new uses, waits for
 * those of other threads and drops the state's own reference. The line pointer and the users are
 * guarded by guard_, while closed_ is atomic so that stop requests can read it without the lock.
 */
#include "LineImpl.h"

#include <algorithm>

#include "servo/session/FailureWords.h"

namespace torvane::api {
namespace {

// The longest sleep between two looks at the stop request.
constexpr auto kLongestSleep = std::chrono::milliseconds(10);

}  // namespace

void ThrowLineClosed(const std::string& port)
{
    throw PortError({.kind = ErrorKind::PortError,
                     .status = session::StatusWord(servo::Status::PortClosed),
                     .problem = (port.empty() ? "this line" : port) + ": the line is closed",
                     .port = port});
}

LineUse::LineUse(LineState& state, std::shared_ptr<tasks::OpenedLine> line) : state_(state), line_(std::move(line)) {}

LineUse::~LineUse()
{
    const std::lock_guard lock(state_.guard_);
    // Let go under the lock, so a Close() that saw this use end holds the
    // last reference and the port is closed when it returns.
    line_.reset();
    // Erases by iterator to remove a single entry. Erasing by thread ID would drop every use of
    // this thread, and Close() could stop waiting too early.
    state_.users_.erase(state_.users_.find(std::this_thread::get_id()));
    state_.changed_.notify_all();
}

// The names are read before the line is moved from, because port and device are declared ahead of
// opened_ and members are initialized in that order.
LineState::LineState(std::unique_ptr<tasks::OpenedLine> opened, std::optional<int> rate, tasks::StopRequest stop)
    : port(opened->PortName()),
      device(opened->DevicePath()),
      rate(rate),
      stop_(std::move(stop)),
      opened_(std::move(opened))
{}

LineUse LineState::Use()
{
    const std::lock_guard lock(guard_);
    // Both are tested because Close() sets closed_ first and keeps opened_ while it waits; no new
    // use may start in that time.
    if (!opened_ || closed_.load())
        ThrowLineClosed(port);
    users_.insert(std::this_thread::get_id());
    return LineUse(*this, opened_);
}

void LineState::Close()
{
    // Declared before the lock, so it is destroyed after the unlock and the port is not closed
    // with guard_ held.
    std::shared_ptr<tasks::OpenedLine> closing;
    std::unique_lock lock(guard_);
    closed_.store(true);
    changed_.notify_all();
    const auto self = std::this_thread::get_id();
    changed_.wait(lock,
                  [&] { return std::all_of(users_.begin(), users_.end(), [&](auto user) { return user == self; }); });
    closing.swap(opened_);
}

tasks::StopRequest LineState::StopRequest()
{
    // Captures this, so the request must not outlive the state.
    return [this] { return closed_.load() || tasks::StopAsked(stop_); };
}

void LineState::ThrowIfStopped(bool stopped, const std::string& during) const
{
    if (!stopped)
        return;
    if (Closed())
        ThrowClosed(during);
    throw Stopped();
}

void LineState::ThrowClosed(const std::string& during) const
{
    throw PortError({.kind = ErrorKind::PortError,
                     .status = session::StatusWord(servo::Status::PortClosed),
                     .problem = port + ": the line was closed" + during + "; nothing more was sent",
                     .port = port});
}

bool LineState::SleepUntil(servo::TimePoint deadline)
{
    std::unique_lock lock(guard_);
    // wait_until returns the predicate's value, true once closed, hence the negation.
    return !changed_.wait_until(lock, deadline, [this] { return closed_.load(); });
}

bool LineState::WaitUntil(servo::TimePoint deadline)
{
    const tasks::StopRequest asked = StopRequest();
    for (auto now = servo::Clock::now(); now < deadline; now = servo::Clock::now()) {
        if (asked())
            return false;
        // With 25 ms to go the sleeps are about 10, 10 and 5 ms, with the stop request asked
        // before each.
        SleepUntil(std::min(deadline, now + kLongestSleep));
    }
    return !asked();
}

}  // namespace torvane::api
