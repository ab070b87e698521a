#pragma once
// One thread per line that stays for as long as the crew lives, for work
// repeated many times a second (a control loop's ticks): starting threads for
// each tick would cost more than the tick's exchanges, and would start the
// lines further apart. Run() hands every thread its line's work at once and
// returns when all have ended; an exception thrown on a line's thread is
// thrown again on the caller's.
//
// Threads: Run() is called from one thread at a time; the work runs on the
// crew's threads. The destructor stops and joins them.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace torvane::robot {

class LineCrew {
public:
    explicit LineCrew(std::size_t lines);
    ~LineCrew();
    LineCrew(const LineCrew&) = delete;
    LineCrew& operator=(const LineCrew&) = delete;

    // Calls work(i) on line i's thread, for every line at once.
    void Run(const std::function<void(std::size_t)>& work);

private:
    void Serve(std::size_t line);

    std::mutex guard_;
    std::condition_variable started_;
    std::condition_variable ended_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    unsigned long round_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::exception_ptr> failures_;
    std::vector<std::thread> threads_;
};

}  // namespace torvane::robot
