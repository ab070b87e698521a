#include "comm/CommReceiveThread.h"

#include "comm/CommNotifier.h"
#include "comm/CommX.h"

namespace torvane::comm {

TCommReceiveThread::TCommReceiveThread(TCustomCommX& comm, std::shared_ptr<CommNotifier> notifier)
    : comm_(comm), notifier_(std::move(notifier))
{
}

TCommReceiveThread::~TCommReceiveThread()
{
    Stop();
}

void TCommReceiveThread::Start()
{
    thread_ = std::thread([this] { Execute(); });
}

void TCommReceiveThread::Stop()
{
    terminated_ = true;
    terminated_.notify_all();
    if (!thread_.joinable())
        return;
    comm_.Api().CancelWait();
    thread_.join();
}

void TCommReceiveThread::Execute()
{
    platform::CommApi& api = comm_.Api();
    for (;;) {
        const std::uint32_t mask = api.WaitCommEvent();
        if (terminated_)
            break;
        if (mask == 0) {
            // Only Stop cancels the wait: anything else is a failed wait.
            terminated_.wait(false);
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
