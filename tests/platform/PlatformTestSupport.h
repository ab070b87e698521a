#pragma once
// Pieces of the platform tests: a private temporary folder, a pseudo-terminal
// whose master side watches what reaches the line, and a lock holder standing
// in for a running virtual servo.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/LinuxTermios2.h"
#include "TempFolder.h"

namespace torvane::platform::test {

using ::torvane::test::TempFolder;

class Pty {
public:
    Pty()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_ = ::ptsname(master_);
        KernelTermios t;
        GetKernelTermios(master_, t);
        SetExactBitRate(t, 38400);  // a rate nothing here would choose
        SetKernelTermios(master_, t);
    }
    ~Pty() { ::close(master_); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slave_; }
    // True when no byte has reached the line and its settings are as made.
    bool Untouched() const
    {
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 50);  // a closed slave shows as a hang-up, which is no byte
        int waiting = 0;
        KernelTermios t;
        return ::ioctl(master_, FIONREAD, &waiting) == 0 && waiting == 0 && GetKernelTermios(master_, t) == 0 &&
               t.ospeed == 38400;
    }

private:
    int master_ = -1;
    std::string slave_;
};

// Holds "<name>.lock" in `directory` the way a running virtual servo does.
class HeldLock {
public:
    HeldLock(const std::filesystem::path& directory, const std::string& name)
        : fd_(::open((directory / (name + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("cannot hold the lock of " + name);
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

}  // namespace torvane::platform::test
