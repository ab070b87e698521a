#pragma once
// Everything torvane-sim prints once it runs, written by a thread of its own,
// so that a reader that is slow, stopped or gone never holds up the line or
// the end of the program.
//
// Line() never blocks: a line that finds `capacity` lines waiting is dropped,
// and the next line written to the same descriptor is preceded by a note of
// how many were dropped there. A descriptor whose reader has gone (EPIPE, with
// SIGPIPE ignored) is written no more; one note on standard error says so.
//
// Threads: Line() from any thread; Finish() from the owner only. The writer
// may be stuck in write() for as long as the reader does not read: Finish()
// gives up at its deadline, and the owner then ends the process (the
// destructor must not run while the writer is stuck).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace torvane::simapp {

class Output {
public:
    explicit Output(std::size_t capacity);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Queues `text` and a newline for descriptor 1 or 2.
    void Line(int fd, std::string text);
    // Waits until every queued line is written or `deadline` has passed; true
    // when all were written (the writer has then ended).
    bool Finish(std::chrono::steady_clock::time_point deadline);

private:
    struct Stream {
        std::size_t dropped = 0;
        bool gone = false;
    };
    struct Item {
        int fd;
        std::string text;
    };
    void Run();
    Stream& StreamOf(int fd) { return fd == 2 ? err_ : out_; }
    // Writes all of `text`; false when the reader is gone.
    static bool WriteAll(int fd, const std::string& text);

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    Stream out_, err_;
    bool finishing_ = false;
    bool ended_ = false;
    std::thread writer_;
};

}  // namespace torvane::simapp
