#pragma once
// CommNotifier: carries the workers' notifications (received data, break,
// line errors) to the component on the main thread, like a sent window
// message: the sending worker waits until the main thread has handled it.
//
// One notifier per open port. Cancel (main thread, when the port closes)
// drops what is queued and releases every waiting worker at once, so closing
// the port can join the workers even while one is inside a notification.
// Threads: Send from the workers; everything else on the main thread.
// Delivery happens in the main thread's event loop (an eventfd watched by a
// socket notifier, so no data crosses threads through Qt) or directly where
// the component waits (DeliverPending; the eventfd is in its wait set).
#include <QSocketNotifier>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace torvane::comm {

class TCustomCommX;

class CommNotifier : public std::enable_shared_from_this<CommNotifier> {
public:
    // Made on the main thread. A handler may close the port (and so drop the
    // component's reference) while a delivery runs: deliveries keep it alive.
    // Null, with the errno in `error`, when no eventfd can be made.
    static std::shared_ptr<CommNotifier> Create(TCustomCommX& comm, int& error);
    ~CommNotifier();
    CommNotifier(const CommNotifier&) = delete;
    CommNotifier& operator=(const CommNotifier&) = delete;

    // Worker side: returns once the main thread has handled the message or the port closes.
    void Send(std::uint32_t message, std::int32_t param);
    // Main thread: handles every queued message, in order. A handler may pump
    // events and so deliver later messages first: each is handled once.
    void DeliverPending();
    // Polls readable while a message waits for delivery.
    int ReadyFd() const { return wakeFd_; }
    // Main thread: no more deliveries; waiting senders return.
    void Cancel();

private:
    CommNotifier(TCustomCommX& comm, int wakeFd);

    struct Item {
        std::uint64_t id;
        std::uint32_t message;
        std::int32_t param;
    };
    TCustomCommX& comm_;
    int wakeFd_;
    std::unique_ptr<QSocketNotifier> wakeWatch_;
    std::mutex mutex_;
    std::condition_variable handled_;
    std::deque<Item> queue_;
    std::uint64_t lastSent_ = 0;
    std::uint64_t lastHandled_ = 0;
    bool cancelled_ = false;
};

}  // namespace torvane::comm
