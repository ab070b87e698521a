/*
 * Queues lines from its callers and writes them on one thread, so that a slow descriptor holds up
 * that thread alone. One mutex guards the queue, the state of each descriptor and the two end
 * flags; Run() releases it around each write. One condition variable works both ways: it wakes the
 * writer for work and Finish() once the writer has ended.
 */
#include "Output.h"

#include "platform/FdIo.h"

namespace torvane::simapp {

// writer_ is the last member, so the thread starts after everything it uses is built.
Output::Output(std::size_t capacity) : capacity_(capacity), writer_([this] { Run(); }) {}

Output::~Output()
{
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

void Output::Line(int fd, std::string text)
{
    {
        std::lock_guard lock(mutex_);
        Stream& stream = StreamOf(fd);
        if (stream.gone)
            return;
        if (queue_.size() >= capacity_) {
            ++stream.dropped;
            return;
        }
        if (stream.dropped > 0) {
            // Note and line go in together, so the queue may pass capacity_ by one: with capacity
            // 4 and 3 waiting, it grows to 5.
            queue_.push_back({fd, "torvane-sim: " + std::to_string(stream.dropped) +
                                          " lines dropped here: the reader did not keep up\n"});
            stream.dropped = 0;
        }
        queue_.push_back({fd, std::move(text) + "\n"});
    }
    changed_.notify_all();
}

bool Output::Finish(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    finishing_ = true;
    changed_.notify_all();
    if (!changed_.wait_until(lock, deadline, [this] { return ended_; }))
        return false;
    lock.unlock();
    writer_.join();
    return true;
}

void Output::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || finishing_; });
        // Empty here means finishing_ is set: lines queued before the end are still written.
        if (queue_.empty())
            break;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        const bool written = WriteAll(item.fd, item.text);
        lock.lock();
        if (written || StreamOf(item.fd).gone)
            continue;
        StreamOf(item.fd).gone = true;
        std::erase_if(queue_, [&](const Item& queued) { return queued.fd == item.fd; });
        if (item.fd == 1 && !err_.gone)
            queue_.push_back({2, "torvane-sim: the reader of standard output is gone; the trace stops here\n"});
    }
    ended_ = true;
    changed_.notify_all();
}

bool Output::WriteAll(int fd, const std::string& text)
{
    return platform::WriteAll(fd, text.data(), text.size()).error == 0;
}

}  // namespace torvane::simapp
