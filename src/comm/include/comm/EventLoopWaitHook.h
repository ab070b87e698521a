#pragma once
// EventLoopWaitHook: a wait hook that runs the thread's Qt event loop while
// the component waits. The loop sleeps until the component's descriptor, a
// timer, a paint or a window-system event wakes it; nothing polls.
//
// With QEventLoop::ExcludeUserInputEvents (the window's choice) clicks and
// keys from the window system are held back by Qt during the wait; WaitOver
// wakes the event dispatcher so they are replayed as soon as the wait is over,
// not at the next window-system event.
//
// The descriptor of the last wait stays watched between waits (switching the
// watch would cost the loop a wake-up per wait); the watch turns itself off
// when it fires outside a wait. So give each component a hook of its own that
// goes when the component goes, as the window does with CommX1.
//
// Threads: the thread that made it, which must run a Qt event dispatcher.
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include "comm/CommWaitHook.h"

namespace torvane::comm {

class EventLoopWaitHook final : public CommWaitHook {
public:
    explicit EventLoopWaitHook(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    void Wait(int readyFd, Clock::time_point deadline) override;
    void WaitOver() override;

private:
    void Watch(int readyFd);

    QEventLoop::ProcessEventsFlags flags_;
    // Watches the last descriptor waited on.
    std::unique_ptr<QSocketNotifier> watch_;
    QTimer deadlineTimer_;
    int depth_ = 0;  // waits in progress (a handler may wait inside a wait)
};

}  // namespace torvane::comm
