#pragma once
// Work on a robot's lines at once: one thread per line when there are several
// (each line has a port and a session of its own, so no two threads share
// one), the caller's thread when there is one. Returns when the work of every
// line has ended; an exception thrown on a line's thread is thrown again on
// the caller's once all have ended.
#include <cstddef>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "robot/RobotLines.h"

namespace torvane::robot {

// Calls work(i) for each i in 0..count-1.
template <class Work>
void OnEachLine(std::size_t count, Work work)
{
    if (count == 1) {
        work(std::size_t{0});
        return;
    }
    std::vector<std::exception_ptr> failures(count);
    {
        std::vector<std::jthread> threads;
        threads.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            threads.emplace_back([&work, &failures, i] {
                try {
                    work(i);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            });
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// Where the line of that name is in lines.All(); the robot's joints name only its lines.
inline std::size_t LineIndexOf(const RobotLines& lines, const std::string& line)
{
    std::size_t i = 0;
    while (i + 1 < lines.All().size() && lines.All()[i].name != line)
        ++i;
    return i;
}

}  // namespace torvane::robot
