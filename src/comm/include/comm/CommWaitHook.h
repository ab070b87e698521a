#pragma once
// CommWaitHook: what the serial component runs while it waits, so the program
// around it stays alive (the window pumps its events here; see
// EventLoopWaitHook.h). Without a hook a wait simply blocks on the component's
// descriptor until something for the component happens or the deadline.
//
// Threads: called only on the component's thread, from inside Read and Write.
// Ownership: the component shares the hook with whoever installed it.
// A hook must not throw. It may run code that uses the component (close,
// purge, reopen); the component looks at its own state again after each call.
#include <chrono>

namespace torvane::comm {

class CommWaitHook {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~CommWaitHook() = default;

    // Runs the program's events and returns when `readyFd` polls readable
    // (received bytes, a worker's notification, a released block), when one
    // of the program's own events was handled, or at `deadline`
    // (Clock::time_point::max(): none), whichever comes first. Returning
    // early is harmless: the component checks and calls again.
    virtual void Wait(int readyFd, Clock::time_point deadline) = 0;

    // A Read or Write that called Wait is over.
    virtual void WaitOver() = 0;
};

}  // namespace torvane::comm
