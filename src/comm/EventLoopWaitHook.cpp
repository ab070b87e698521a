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
        watch_ = std::make_unique<QSocketNotifier>(readyFd, QSocketNotifier::Read);
    watch_->setEnabled(true);
    // Sleeps until something wakes the loop, handles it and returns.
    QCoreApplication::processEvents(flags_);
    watch_->setEnabled(false);
    deadlineTimer_.stop();
}

void EventLoopWaitHook::WaitOver()
{
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

}  // namespace torvane::comm
