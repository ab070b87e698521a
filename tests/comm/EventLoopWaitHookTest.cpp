// The window's wait hook: it sleeps in the event loop and returns as soon as
// the component's descriptor, a wake-up of the dispatcher or one of the
// program's events needs attention, or at the deadline.
#include <QAbstractEventDispatcher>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "comm/EventLoopWaitHook.h"

namespace torvane::comm {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class EventFd {
public:
    EventFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventFd() { ::close(fd_); }
    int Fd() const { return fd_; }
    void Signal() const
    {
        const std::uint64_t one = 1;
        (void)::write(fd_, &one, sizeof one);
    }

private:
    int fd_;
};

// Wakes the event loop after a long while, so a wait that never ends fails
// the test instead of hanging it.
class Watchdog {
public:
    Watchdog()
        : thread_([this, dispatcher = QAbstractEventDispatcher::instance()] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, 20s, [this] { return finished_; })) {
                  fired_ = true;
                  dispatcher->wakeUp();
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    bool Fired()
    {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool fired_ = false;
    std::thread thread_;
};

TEST(EventLoopWaitHook, ReturnsWhenTheDescriptorTheDispatcherATimerOrTheDeadlineNeedsIt)
{
    EventFd ready;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    struct Case {
        const char* what;
        std::function<void()> fromAnotherThread;  // 30 ms into the wait
        std::function<void()> beforeTheWait;
        std::chrono::milliseconds deadline;
    } cases[] = {
            {"bytes for the component", [&] { ready.Signal(); }, {}, 60s},
            {"a dispatcher wake-up", [&] { dispatcher->wakeUp(); }, {}, 60s},
            {"a timer of the program", {}, [] { QTimer::singleShot(30, [] {}); }, 60s},
            {"the deadline", {}, {}, 50ms},
    };
    EventLoopWaitHook hook;
    for (const auto& c : cases) {
        if (c.beforeTheWait)
            c.beforeTheWait();
        std::thread other([&] {
            std::this_thread::sleep_for(30ms);
            if (c.fromAnotherThread)
                c.fromAnotherThread();
        });
        Watchdog watchdog;
        hook.Wait(ready.Fd(), Clock::now() + c.deadline);
        other.join();
        EXPECT_FALSE(watchdog.Fired()) << c.what << " did not end the wait";
    }
}

TEST(EventLoopWaitHook, ADescriptorReadyOutsideAWaitDoesNotKeepTheLoopBusy)
{
    EventFd ready;
    EventLoopWaitHook hook;
    hook.Wait(ready.Fd(), Clock::now() + 1ms);
    ready.Signal();  // stays readable: no wait is there to take it
    int wakeUps = 0;
    QObject counting;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &counting,
                     [&] { ++wakeUps; });
    QEventLoop idle;
    QTimer::singleShot(100, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_LT(wakeUps, 20) << "the event loop spun on a descriptor it does not read";
}

}  // namespace
}  // namespace torvane::comm
