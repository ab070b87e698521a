#pragma once
// A pseudo-terminal whose other end nobody reads or answers: a servo line
// where nothing comes back, not even the echo.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace torvane::servo::testing {

class SilentLine {
public:
    SilentLine() : master_(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        device_ = ::ptsname(master_);
    }
    ~SilentLine() { ::close(master_); }
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;

    // The end a host opens: "/dev/pts/N".
    const std::string& Device() const { return device_; }

private:
    int master_;
    std::string device_;
};

}  // namespace torvane::servo::testing
