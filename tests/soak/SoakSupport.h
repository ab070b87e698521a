#pragma once
// Shared by the soak runs: a private port-map directory per test (so ctest -j
// can run them side by side), the window's port settings, and counts of this
// process's open descriptors and threads.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "comm/CommX.h"
#include "platform/PortDirectory.h"
#include "TempFolder.h"

namespace torvane::soak {

using ::torvane::test::TempFolder;

// 115200 bit/s, 8E2, no flow control: the window's port on `portName`.
inline void SetUpLikeTheWindow(comm::TCommX& comm, const std::filesystem::path& directory, const std::string& portName,
                               int timeOutReceiveMs)
{
    comm.SetPortMapDirectory(directory);
    comm.SetPortNo(platform::PortNumberOfName(portName).value());
    comm.SetBitRate(115200);
    comm.SetCharSize(8);
    comm.SetParityBit(comm::cpbEven);
    comm.SetStopBit(comm::csb2);
    comm.SetFlowCtrl(comm::cfcNone);
    comm.SetTimeOutReceive(timeOutReceiveMs);
}

inline std::size_t EntriesIn(const char* directory)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

inline std::size_t OpenDescriptors() { return EntriesIn("/proc/self/fd"); }
inline std::size_t Threads() { return EntriesIn("/proc/self/task"); }

}  // namespace torvane::soak
