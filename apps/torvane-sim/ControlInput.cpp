/*
 * Splits a byte stream into lines on a thread of its own and passes each to a callback. Run waits
 * on the input and on an eventfd, appends what it reads to pending_, and HandLinesOn cuts whole
 * lines from it. Only the reader thread touches pending_ and skipping_, so they need no lock.
 */
#include "ControlInput.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "platform/FdIo.h"

namespace torvane::simapp {

ControlInput::ControlInput(int fd, std::size_t longest, Handler handle, Handler tooLong)
    : fd_(fd), longest_(longest), handle_(std::move(handle)), tooLong_(std::move(tooLong))
{
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_ < 0)
        throw std::runtime_error("cannot create the control input's wake-up event");
    // Started last, because Run uses the other members at once.
    reader_ = std::thread([this] { Run(); });
}

ControlInput::~ControlInput()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
    // Joined before stop_ is closed, so the reader cannot poll a closed descriptor.
    reader_.join();
    ::close(stop_);
}

void ControlInput::Run()
{
    for (;;) {
        pollfd fds[2] = {{stop_, POLLIN, 0}, {fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stopping comes first, even with input waiting. Without the POLLNVAL test a closed fd_
        // would make the loop spin.
        if (fds[0].revents != 0 || (fds[1].revents & POLLNVAL))
            return;
        if (fds[1].revents == 0)
            continue;
        char chunk[1024];
        const platform::IoResult got = platform::ReadOnce(fd_, chunk, sizeof chunk);
        if (got.count == 0 && got.error == EAGAIN)
            continue;
        if (got.count == 0) {  // the end of the input, or it failed
            if (!pending_.empty() && !skipping_)
                HandOn(std::move(pending_));
            return;
        }
        pending_.append(chunk, got.count);
        HandLinesOn();
    }
}

void ControlInput::HandLinesOn()
{
    std::size_t newline;
    while ((newline = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        if (!skipping_ && line.size() > longest_)
            tooLong_(line.substr(0, longest_));
        else if (!skipping_)
            HandOn(std::move(line));
        // The newline ends a skipped line; the next one counts again.
        skipping_ = false;
    }
    if (!skipping_ && pending_.size() > longest_) {
        tooLong_(pending_.substr(0, longest_));
        skipping_ = true;
    }
    if (skipping_)
        pending_.clear();
}

void ControlInput::HandOn(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    handle_(line);
}

}  // namespace torvane::simapp
