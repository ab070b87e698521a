/*
 * Passes messages from worker threads to CommWndProc through a queue under one mutex, with an
 * eventfd as the wake-up. Send numbers its message and sleeps until lastHandled_ reaches that
 * number, which DeliverPending raises after the handler returns. Cancel empties the queue and ends
 * the waiting.
 */
#include "CommNotifier.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "comm/CommX.h"

namespace torvane::comm {

CommNotifier::CommNotifier(TCustomCommX& comm, int wakeFd) : comm_(comm), wakeFd_(wakeFd) {}

std::shared_ptr<CommNotifier> CommNotifier::Create(TCustomCommX& comm, int& error)
{
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        error = errno;
        return nullptr;
    }
    // The constructor is private, so make_shared cannot be used.
    std::shared_ptr<CommNotifier> notifier(new CommNotifier(comm, wakeFd));
    notifier->wakeWatch_ = std::make_unique<QSocketNotifier>(notifier->wakeFd_, QSocketNotifier::Read);
    // A strong pointer here would make a cycle, as the notifier owns the watch, and the destructor
    // would never run.
    QObject::connect(notifier->wakeWatch_.get(), &QSocketNotifier::activated,
                     [weak = std::weak_ptr<CommNotifier>(notifier)] {
                         if (auto self = weak.lock())
                             self->DeliverPending();
                     });
    return notifier;
}

CommNotifier::~CommNotifier()
{
    // This may run inside the watch's own signal: let the event loop delete it.
    if (wakeWatch_) {
        // Disabled at once, because the descriptor is closed below while the watch lives on until
        // the event loop deletes it.
        wakeWatch_->setEnabled(false);
        wakeWatch_.release()->deleteLater();
    }
    ::close(wakeFd_);
}

void CommNotifier::Send(std::uint32_t message, std::int32_t param)
{
    std::unique_lock lock(mutex_);
    if (cancelled_)
        return;
    const std::uint64_t id = ++lastSent_;
    queue_.push_back({id, message, param});
    const std::uint64_t one = 1;
    (void)::write(wakeFd_, &one, sizeof one);
    handled_.wait(lock, [&] { return cancelled_ || lastHandled_ >= id; });
}

void CommNotifier::DeliverPending()
{
    const auto keepAlive = shared_from_this();
    // Taken before the queue is looked at: a message queued later signals anew.
    std::uint64_t count = 0;
    (void)::read(wakeFd_, &count, sizeof count);
    for (;;) {
        std::unique_lock lock(mutex_);
        if (cancelled_ || queue_.empty())
            return;
        const Item item = queue_.front();
        queue_.pop_front();
        // The handler may call DeliverPending or Cancel itself, which would deadlock on a mutex
        // still held.
        lock.unlock();
        comm_.CommWndProc(item.message, item.param);
        lock.lock();
        // A nested delivery may have handled later messages already.
        lastHandled_ = std::max(lastHandled_, item.id);
        handled_.notify_all();
    }
}

void CommNotifier::Cancel()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    queue_.clear();
    handled_.notify_all();
}

}  // namespace torvane::comm
