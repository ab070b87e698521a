/*
 * Drains a queue of byte blocks to the device on its own thread. Post appends under mutex_ and
 * wakes Execute, which takes blocks out one by one, writes them with the mutex released and hands
 * their size back to the component. BurstStart and BurstEnd bracket a run of blocks and act on RTS
 * in the two half-duplex modes. The abort and stop flags are looked at between device calls, so a
 * blocked write ends early.
 */
#include "CommTransThread.h"

#include <cerrno>
#include <chrono>

#include "CommNotifier.h"
#include "comm/CommX.h"

namespace torvane::comm {

namespace {
// How long a blocked write waits before it looks at the abort and stop flags again.
constexpr int kWriteWaitSliceMs = 10;
constexpr int kBurstLeadMs = 50;
}  // namespace

TCommTransThread::TCommTransThread(TCustomCommX& comm, std::shared_ptr<CommNotifier> notifier)
    : comm_(comm), notifier_(std::move(notifier))
{}

TCommTransThread::~TCommTransThread() { Stop(); }

void TCommTransThread::Start()
{
    thread_ = std::thread([this] { Execute(); });
}

bool TCommTransThread::Post(std::vector<std::uint8_t> block)
{
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock Stop takes, so a block is either refused here or seen by the
        // worker before it ends.
        if (terminated_)
            return false;
        queue_.push_back(std::move(block));
    }
    wake_.notify_one();
    return true;
}

void TCommTransThread::Stop()
{
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void TCommTransThread::Execute()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return terminated_ || !queue_.empty(); });
        bool burst = false;
        while (!queue_.empty()) {
            std::vector<std::uint8_t> block = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            if (!Skipping()) {
                // The burst opens at the first block really written; a run of skipped blocks
                // leaves RTS alone.
                if (!burst) {
                    burst = true;
                    BurstStart();
                }
                WriteBlock(block);
            }
            comm_.ReleaseBlock(static_cast<int>(block.size()));
            lock.lock();
        }
        // Read while the lock is held and the queue is empty: once this is true Post refuses
        // blocks, so none is left unreleased.
        const bool stop = terminated_;
        lock.unlock();
        if (burst)
            BurstEnd();
        if (stop)
            return;
    }
}

void TCommTransThread::WriteBlock(const std::vector<std::uint8_t>& block)
{
    using Clock = std::chrono::steady_clock;
    const int timeout = writeTimeout_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    platform::CommApi& api = comm_.Api();
    std::size_t position = 0;
    while (position < block.size() && !Skipping()) {
        int error = 0;
        long written;
        {
            // Held for one device call and not for the wait below, so a purge can get in between
            // two writes.
            std::lock_guard lock(comm_.WriteLock());
            written = api.Write(block.data() + position, block.size() - position, &error);
        }
        if (written > 0) {
            position += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && error != EAGAIN) {
            ReportLineErrors();
            return;
        }
        // With a time-out of 0 the deadline has already passed, so the first test is what makes 0
        // mean no limit.
        if (timeout > 0 && Clock::now() >= deadline)
            return;
        if (api.WaitWritable(kWriteWaitSliceMs) == platform::WaitResult::Failed) {
            ReportLineErrors();
            return;
        }
    }
}

void TCommTransThread::BurstStart()
{
    const TCommFlowCtrls mode = comm_.FlowCtrl();
    if (mode != cfcHalfHigh && mode != cfcHalfLow)
        return;
    SleepUnlessStopped(kBurstLeadMs);
    comm_.Api().EscapeCommFunction(mode == cfcHalfHigh ? platform::kSetRts : platform::kClrRts);
    SleepUnlessStopped(charDelay_);
}

void TCommTransThread::BurstEnd()
{
    const TCommFlowCtrls mode = comm_.FlowCtrl();
    if (mode != cfcHalfHigh && mode != cfcHalfLow)
        return;
    // write() returns when the kernel has the bytes, long before the wire does.
    comm_.Api().DrainOutput();
    SleepUnlessStopped(charDelay_);
    comm_.Api().EscapeCommFunction(mode == cfcHalfHigh ? platform::kClrRts : platform::kSetRts);
}

void TCommTransThread::SleepUnlessStopped(int ms)
{
    std::unique_lock lock(mutex_);
    // Post signals the same condition; the predicate sends the worker back to sleep then, and the
    // new block is found when the queue is next looked at.
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return bool(terminated_); });
}

void TCommTransThread::ReportLineErrors()
{
    const std::uint32_t errors = comm_.Api().ClearCommError(nullptr) & platform::kCeReported;
    if (errors != 0)
        notifier_->Send(TCustomCommX::WM_COMM_ERROR, static_cast<std::int32_t>(errors));
}

}  // namespace torvane::comm
