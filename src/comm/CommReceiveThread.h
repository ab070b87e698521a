#pragma once
// TCommReceiveThread: the receive worker of an open port. It waits for the
// device's events and reports, in this order per wake-up, line errors, a
// break and received data to the component through the notifier.
//
// Threads: Start/Stop on the main thread; the worker runs its own
// std::thread. Stop cancels the device wait and joins; the notifier must be
// cancelled first so a worker inside a notification returns at once.
// The worker touches the device only between Start and the end of Stop.
// A device wait that fails leaves the worker idle until Stop: it sends
// nothing more and does not spin. While nobody listens (no event handler on
// the component) the worker leaves the device alone; line errors met then are
// dropped when it starts listening again.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace torvane::comm {

class TCustomCommX;
class CommNotifier;

class TCommReceiveThread {
public:
    TCommReceiveThread(TCustomCommX& comm, std::shared_ptr<CommNotifier> notifier);
    ~TCommReceiveThread();
    TCommReceiveThread(const TCommReceiveThread&) = delete;
    TCommReceiveThread& operator=(const TCommReceiveThread&) = delete;

    void Start();
    void Stop();
    // Main thread: whether some event of the component has a handler.
    void SetListening(bool listening);

private:
    void Execute();
    // Returns at once while someone listens; false once stopped.
    bool WaitUntilListening();

    TCustomCommX& comm_;
    std::shared_ptr<CommNotifier> notifier_;
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool listening_ = false;
};

}  // namespace torvane::comm
