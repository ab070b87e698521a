/*
 * Hands one piece of work to a fixed set of threads and waits until all have ended. Run()
 * publishes the work and raises round_ under guard_; each Serve() loop compares round_ with the
 * round it served last, so a wake-up without new work goes back to waiting. The last thread to end
 * wakes the caller.
 */
#include "LineCrew.h"

#include <utility>

namespace torvane::robot {

LineCrew::LineCrew(std::size_t lines) : failures_(lines)
{
    threads_.reserve(lines);
    for (std::size_t i = 0; i < lines; ++i)
        threads_.emplace_back([this, i] { Serve(i); });
}

LineCrew::~LineCrew()
{
    {
        const std::lock_guard lock(guard_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void LineCrew::Run(const std::function<void(std::size_t)>& work)
{
    std::unique_lock lock(guard_);
    work_ = &work;
    running_ = threads_.size();
    ++round_;
    started_.notify_all();
    ended_.wait(lock, [this] { return running_ == 0; });
    work_ = nullptr;
    std::exception_ptr first;
    // Every slot is emptied, even after the first exception is found, so none turns up again in a
    // later round.
    for (std::exception_ptr& failure : failures_)
        if (std::exception_ptr thrown = std::exchange(failure, nullptr); thrown && !first)
            first = thrown;
    if (first)
        std::rethrow_exception(first);
}

void LineCrew::Serve(std::size_t line)
{
    unsigned long served = 0;
    std::unique_lock lock(guard_);
    for (;;) {
        started_.wait(lock, [&] { return stopping_ || round_ != served; });
        if (stopping_)
            return;
        served = round_;
        const std::function<void(std::size_t)>& work = *work_;
        lock.unlock();
        try {
            work(line);
        } catch (...) {
            failures_[line] = std::current_exception();
        }
        lock.lock();
        if (--running_ == 0)
            ended_.notify_one();
    }
}

}  // namespace torvane::robot
