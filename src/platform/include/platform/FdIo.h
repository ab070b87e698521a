#pragma once
// Reads, writes and waits on a descriptor, restarted here when a signal
// interrupts them, so no caller keeps its own EINTR loop.
//
// Results carry 0 or the errno of the failure; nothing throws. Reentrant.
#include <chrono>
#include <cstddef>

namespace torvane::platform {

struct IoResult {
    std::size_t count = 0;  // bytes moved
    int error = 0;  // 0, or the errno of the failure (EAGAIN: a non-blocking descriptor had nothing/no room)
};

// One read: count 0 with error 0 is the end of the file.
IoResult ReadOnce(int fd, void* into, std::size_t size);
// One write, which may take fewer bytes than given.
IoResult WriteOnce(int fd, const void* data, std::size_t size);
// Writes until every byte is taken; stops at the first failure (on a full
// non-blocking descriptor that is EAGAIN, with the bytes taken so far).
IoResult WriteAll(int fd, const void* data, std::size_t size);

struct WaitOutcome {
    short events = 0;  // what poll reported (POLLIN, POLLOUT, POLLHUP, ...); 0 when the deadline came first
    int error = 0;
};

// Waits until `fd` shows one of `events` (or hangs up, fails) or until
// `deadline` on the steady clock.
WaitOutcome WaitUntil(int fd, short events, std::chrono::steady_clock::time_point deadline);

// Drops what was received and not yet read; `error` 0 or the errno, `count`
// how many bytes were waiting (a byte that comes meanwhile is dropped uncounted).
IoResult DiscardInput(int fd);

}  // namespace torvane::platform
