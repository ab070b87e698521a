#include "comm/CommNotifier.h"

#include <QMetaObject>

#include "comm/CommX.h"

namespace torvane::comm {

void CommNotifier::Send(std::uint32_t message, std::int32_t param)
{
    std::unique_lock lock(mutex_);
    if (cancelled_)
        return;
    const std::uint64_t id = ++lastSent_;
    queue_.push_back({id, message, param});
    lock.unlock();
    QMetaObject::invokeMethod(
        &comm_, [self = shared_from_this()] { self->DeliverPending(); }, Qt::QueuedConnection);
    lock.lock();
    handled_.wait(lock, [&] { return cancelled_ || lastHandled_ >= id; });
}

void CommNotifier::DeliverPending()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        if (cancelled_ || queue_.empty())
            return;
        const Item item = queue_.front();
        queue_.pop_front();
        lock.unlock();
        comm_.CommWndProc(item.message, item.param);
        lock.lock();
        lastHandled_ = item.id;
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
