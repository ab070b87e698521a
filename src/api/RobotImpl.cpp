/*
 * Lets one call at a time use a robot's open lines, and lets them be closed while calls run or
 * wait. A call claims the lines through Use(), and the RobotUse it gets hands them back when it
 * goes out of scope. guard_ protects who uses the lines, and changed_ wakes those who wait for
 * them. What is known of the robot has a lock of its own, so it can be read while a call is busy
 * on the lines.
 */
#include "RobotImpl.h"

#include <algorithm>

#include "Throw.h"
#include "servo/session/FailureWords.h"

namespace torvane::api {

void ThrowRobotClosed(const std::string& name, const std::string& during)
{
    const std::string subject = name.empty() ? "this robot" : "the robot " + name;
    // during follows the word "closed" directly, so it has to bring its own leading space.
    throw PortError({.kind = ErrorKind::PortError,
                     .status = session::StatusWord(servo::Status::PortClosed),
                     .problem = subject + ": its lines were closed" + during + "; nothing more was sent"});
}

namespace {

std::vector<RobotLineInfo> LinesOf(const robot::RobotLines& lines)
{
    std::vector<RobotLineInfo> infos;
    for (const robot::OpenRobotLine& line : lines.All())
        infos.push_back({line.name, line.opened->PortName(), line.opened->DevicePath(), line.bitRate});
    return infos;
}

}  // namespace

const RobotLineInfo& LineInfoOf(const RobotState& state, const std::string& line)
{
    for (const RobotLineInfo& info : state.lines)
        if (info.name == line)
            return info;
    // An unknown name falls back to the first line, so lines must not be empty.
    return state.lines.front();
}

RobotUse::RobotUse(RobotState& state, std::shared_ptr<OpenRobot> open) : state_(state), open_(std::move(open)) {}

RobotUse::~RobotUse() { state_.Release(open_); }

// name and lines are taken from known and open before these are moved away. Members are
// initialised in the order the class declares them, so that order must be kept.
RobotState::RobotState(KnownRobot known, std::unique_ptr<OpenRobot> open, std::filesystem::path file,
                       tasks::StopRequest stop)
    : file(std::move(file)),
      name(known.robot.file.name),
      lines(LinesOf(open->lines)),
      stop_(std::move(stop)),
      known_(std::move(known)),
      open_(std::move(open))
{}

std::shared_ptr<OpenRobot> RobotState::Take()
{
    std::unique_lock lock(guard_);
    if (!open_ || closed_.load())
        ThrowRobotClosed(name);
    const auto self = std::this_thread::get_id();
    // Entered before the wait, so Close() also waits for calls that are still queued.
    users_.insert(self);
    changed_.wait(lock, [this] { return !busy_ || closed_.load(); });
    if (closed_.load()) {
        // Close() came while this call was queued. It is waiting for users_ to empty, so the entry
        // is removed and the waiters woken before the throw.
        users_.erase(users_.find(self));
        changed_.notify_all();
        ThrowRobotClosed(name);
    }
    busy_ = true;
    return open_;
}

void RobotState::Release(std::shared_ptr<OpenRobot>& open)
{
    const std::lock_guard lock(guard_);
    // Let go under the lock, so a Close() that saw this call end holds the
    // last reference and the ports are closed when it returns.
    open.reset();
    busy_ = false;
    users_.erase(users_.find(std::this_thread::get_id()));
    changed_.notify_all();
}

RobotUse RobotState::Use(Loop needs)
{
    std::shared_ptr<OpenRobot> open = Take();
    const bool active = open->loop != nullptr;
    if (needs == Loop::Either || active == (needs == Loop::Active))
        return RobotUse(*this, std::move(open));
    // Handed back by hand, because no RobotUse exists whose destructor would do it.
    Release(open);
    if (active)
        throw InvalidValue({.kind = ErrorKind::InvalidValue,
                            .status = "robot-active",
                            .problem = "the robot " + name +
                                       " is active (its control loop runs): deactivate it first; nothing was sent"});
    throw InvalidValue({.kind = ErrorKind::InvalidValue,
                        .status = "robot-inactive",
                        .problem = "the robot " + name + " is not active: activate it first; nothing was sent"});
}

void RobotState::Close()
{
    // Declared before the lock and so destroyed after it: the reference is let go without guard_
    // held.
    std::shared_ptr<OpenRobot> closing;
    std::unique_lock lock(guard_);
    // Set before the wait: queued calls wake and give up, and running ones see it through their
    // StopRequest().
    closed_.store(true);
    changed_.notify_all();
    const auto self = std::this_thread::get_id();
    // The caller's own thread is not waited for, so closing from inside a callback does not block
    // on itself. That call still holds a reference, and the lines go when it ends.
    changed_.wait(lock,
                  [&] { return std::all_of(users_.begin(), users_.end(), [&](auto user) { return user == self; }); });
    closing.swap(open_);
    active_.store(false);
}

KnownRobot RobotState::Known() const
{
    const std::lock_guard lock(knownGuard_);
    return known_;
}

void RobotState::Learn(KnownRobot known)
{
    const std::lock_guard lock(knownGuard_);
    known_ = std::move(known);
}

tasks::StopRequest RobotState::StopRequest()
{
    // Holds a pointer to this state, so the request must not outlive it.
    return [this] { return closed_.load() || tasks::StopAsked(stop_); };
}

void RobotState::ThrowIfStopped(bool stopped, const std::string& during) const
{
    if (!stopped)
        return;
    // Closing also sets off the stop request, so it is tested first; otherwise a closed robot
    // would be reported as Stopped.
    if (Closed())
        ThrowRobotClosed(name, during);
    throw Stopped();
}

}  // namespace torvane::api
