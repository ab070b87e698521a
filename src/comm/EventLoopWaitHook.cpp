#include "comm/EventLoopWaitHook.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace torvane::comm {

EventLoopWaitHook::EventLoopWaitHook(QEventLoop::ProcessEventsFlags flags)
    : flags_(flags | QEventLoop::WaitForMoreEvents)
{
    deadlineTimer_.setSingleShot(true);
    deadlineTimer_.setTimerType(Qt::PreciseTimer);
}

void EventLoopWaitHook::Wait(int readyFd, Clock::time_point deadline)
{
    if (deadline != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        deadlineTimer_.start(static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
    }
    if (!watch_ || watch_->socket() != readyFd)
        Watch(readyFd);
    // Switching the watch costs the loop a wake-up, so it stays on from one
    // wait to the next and goes off only when it fires outside a wait.
    if (!watch_->isEnabled())
        watch_->setEnabled(true);
    ++depth_;
    // Sleeps until something wakes the loop, handles it and returns.
    QCoreApplication::processEvents(flags_);
    --depth_;
    deadlineTimer_.stop();
}

void EventLoopWaitHook::Watch(int readyFd)
{
    watch_ = std::make_unique<QSocketNotifier>(readyFd, QSocketNotifier::Read);
    QObject::connect(watch_.get(), &QSocketNotifier::activated, [this] {
        // Outside a wait nobody takes what is ready: the loop would spin.
        if (depth_ == 0)
            watch_->setEnabled(false);
    });
}

void EventLoopWaitHook::WaitOver()
{
    // Only excluded input waits to be replayed.
    if (!(flags_ & QEventLoop::ExcludeUserInputEvents))
        return;
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

}  // namespace torvane::comm
