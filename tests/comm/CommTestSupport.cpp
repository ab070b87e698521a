/*
 * Plays the far end of a serial line: what a test writes to the master reaches whoever opened the
 * COMn link, and what that side writes is gathered from the master. The two wait helpers run Qt
 * events on the calling thread between short sleeps.
 */
#include "CommTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace torvane::comm::test {

PtyLine::PtyLine(int portNo) : portNo_(portNo)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ::ptsname(master_);
    std::string pattern = (std::filesystem::temp_directory_path() / "torvane-comm-XXXXXX").string();
    // mkdtemp replaces the X's in place, so only after this call does pattern name the real
    // folder.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary directory");
    directory_ = pattern;
    std::filesystem::create_symlink(slavePath_, directory_ / ("COM" + std::to_string(portNo)));
}

PtyLine::~PtyLine()
{
    CloseMaster();
    std::error_code ec;
    // Removes the link itself, not the device it leads to; the error_code form reports failure
    // without throwing from a destructor.
    std::filesystem::remove_all(directory_, ec);
}

void PtyLine::CloseMaster()
{
    if (master_ >= 0)
        ::close(master_);
    // Lets the destructor follow an explicit CloseMaster without closing the descriptor twice.
    master_ = -1;
}

void PtyLine::Send(const std::string& bytes)
{
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("pty master write failed");
}

std::string PtyLine::Receive(std::size_t count)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master_, POLLIN, 0};
        // Short waits let the loop recheck its deadline.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        // Takes whatever is waiting, so Receive(3) returns 5 bytes if 5 arrived together.
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

bool ProcessEventsUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    // Tested first: a condition that already holds returns without processing events.
    while (!condition()) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace torvane::comm::test

namespace torvane::comm::test {

void ProcessEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace torvane::comm::test
