#pragma once
// A host that ends without closing the port (killed) leaves the
// pseudo-terminal exclusive, and, since the line keeps a slave of its own
// open, the kernel would keep the flag for the line's whole life: every later
// open fails "busy". The line looks now and then; a flag seen at two looks in
// a row while no program holds a lock on the slave is a leftover and is
// cleared. A host that claims the port takes its lock right after the flag,
// so a live claim is never taken for one.
//
// Not thread-safe; the line's watcher thread calls it.
#include <chrono>
#include <string>

namespace torvane::sim {

class LeftExclusiveWatch {
public:
    static constexpr std::chrono::milliseconds kPeriod{250};

    // Looks once at the slave `slave` (the device `device`); true when it
    // cleared a flag left over.
    bool Look(int slave, const std::string& device);

private:
    bool seenBefore_ = false;
};

}  // namespace torvane::sim
