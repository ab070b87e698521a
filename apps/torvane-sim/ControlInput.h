#pragma once
// Reads control lines from a descriptor (torvane-sim's standard input) on a
// thread of its own and hands each to `handle`, without its newline (nor a
// carriage return before it). A last line without a newline is handed on at
// the end of the input. A line longer than `longest` bytes is not handed on:
// `tooLong` gets its first `longest` bytes, and the rest up to its newline is
// skipped.
//
// Threads: the callbacks run on the reader's thread, one at a time; it reads
// until the input ends or fails, or until the destructor, which wakes it and
// waits for the callback that runs (so they must not block for long).
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace torvane::simapp {

class ControlInput {
public:
    using Handler = std::function<void(const std::string&)>;
    ControlInput(int fd, std::size_t longest, Handler handle, Handler tooLong);
    ~ControlInput();
    ControlInput(const ControlInput&) = delete;
    ControlInput& operator=(const ControlInput&) = delete;

private:
    void Run();
    // Hands on every whole line of `pending_`; keeps no more than `longest_` of the rest.
    void HandLinesOn();
    void HandOn(std::string line);

    const int fd_;
    const std::size_t longest_;
    const Handler handle_, tooLong_;
    std::string pending_;
    bool skipping_ = false;  // inside a line that was too long
    int stop_ = -1;
    std::thread reader_;
};

}  // namespace torvane::simapp
