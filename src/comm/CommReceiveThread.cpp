/*
 * Turns device events into messages for the component. The loop in Execute parks until someone
 * listens, blocks in the device wait, then sends what the returned mask and the line status call
 * for. Stop sets terminated_ before it cancels the device wait, so a wait that returns early finds
 * the flag already up.
 */
#include "CommReceiveThread.h"

#include "CommNotifier.h"
#include "comm/CommX.h"

namespace torvane::comm {

TCommReceiveThread::TCommReceiveThread(TCustomCommX& comm, std::shared_ptr<CommNotifier> notifier)
    : comm_(comm), notifier_(std::move(notifier))
{}

TCommReceiveThread::~TCommReceiveThread() { Stop(); }

void TCommReceiveThread::Start()
{
    thread_ = std::thread([this] { Execute(); });
}

void TCommReceiveThread::SetListening(bool listening)
{
    {
        // Changing the flag under the mutex keeps the wake-up from falling between the worker's
        // test and its sleep.
        std::lock_guard lock(mutex_);
        listening_ = listening;
    }
    wake_.notify_all();
}

bool TCommReceiveThread::WaitUntilListening()
{
    std::unique_lock lock(mutex_);
    if (listening_)
        return !terminated_;
    wake_.wait(lock, [this] { return listening_ || terminated_; });
    // The device call below needs no lock, so SetListening and Stop are not held up by it.
    lock.unlock();
    // Line errors met while nobody listened would have been dropped: drop them now.
    comm_.Api().ClearCommError(nullptr);
    return !terminated_;
}

void TCommReceiveThread::Stop()
{
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    wake_.notify_all();
    // A second call, such as the destructor's after an explicit Stop, ends here.
    if (!thread_.joinable())
        return;
    comm_.Api().CancelWait();
    thread_.join();
}

void TCommReceiveThread::Execute()
{
    platform::CommApi& api = comm_.Api();
    for (;;) {
        if (!WaitUntilListening())
            break;
        const std::uint32_t mask = api.WaitCommEvent();
        if (terminated_)
            break;
        if (mask == 0) {
            // Only Stop cancels the wait: anything else is a failed wait.
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return bool(terminated_); });
            break;
        }
        const std::uint32_t errors = api.ClearCommError(nullptr) & platform::kCeReported;
        if (errors != 0)
            notifier_->Send(TCustomCommX::WM_COMM_ERROR, static_cast<std::int32_t>(errors));
        if (mask & platform::kEvBreak)
            notifier_->Send(TCustomCommX::WM_COMM_BREAK, static_cast<std::int32_t>(mask));
        if (mask & platform::kEvRxChar)
            notifier_->Send(TCustomCommX::WM_COMM_RECEIVE, 0);
        if (terminated_)
            break;
    }
    api.SetCommMask(0);
}

}  // namespace torvane::comm
