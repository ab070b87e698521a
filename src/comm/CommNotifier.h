#pragma once
// CommNotifier: carries the workers' notifications (received data, break,
// line errors) to the component on the main thread, like a sent window
// message: the sending worker waits until the main thread has handled it.
//
// One notifier per open port. Cancel (main thread, when the port closes)
// drops what is queued and releases every waiting worker at once, so closing
// the port can join the workers even while one is inside a notification.
// Threads: Send from the workers; DeliverPending and Cancel on the main thread.
// Delivery happens in the main thread's event loop (a queued call) or
// directly where the main thread waits for a worker (DeliverPending).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace torvane::comm {

class TCustomCommX;

class CommNotifier : public std::enable_shared_from_this<CommNotifier> {
public:
    explicit CommNotifier(TCustomCommX& comm) : comm_(comm) {}

    // Worker side: returns once the main thread has handled the message or the port closes.
    void Send(std::uint32_t message, std::int32_t param);
    // Main thread: handles every queued message, in order.
    void DeliverPending();
    // Main thread: no more deliveries; waiting senders return.
    void Cancel();

private:
    struct Item {
        std::uint64_t id;
        std::uint32_t message;
        std::int32_t param;
    };
    TCustomCommX& comm_;
    std::mutex mutex_;
    std::condition_variable handled_;
    std::deque<Item> queue_;
    std::uint64_t lastSent_ = 0;
    std::uint64_t lastHandled_ = 0;
    bool cancelled_ = false;
};

}  // namespace torvane::comm
