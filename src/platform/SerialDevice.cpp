#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/DeviceFacts.h"
#include "platform/SerialTerminal.h"
#include "platform/TrustedPath.h"

namespace torvane::platform {

namespace {

// A UART makes the nearest rate its clock allows; within this share it is the asked one.
bool RateTook(std::uint32_t asked, std::uint32_t got)
{
    const double diff = asked > got ? asked - got : got - asked;
    return diff <= asked * 0.03;
}

// Sets ASYNC_LOW_LATENCY where the driver has it; true when this call set it.
bool AskLowLatency(int fd)
{
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY))
        return false;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

void DropLowLatency(int fd)
{
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return;
    serial.flags &= ~ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &serial);
}

}  // namespace

bool IsLeftExclusive(const std::string& devicePath)
{
    PathProblem problem;
    const auto found = FindDevice(devicePath, problem);
    if (!found || !IsPseudoTerminalSlave(found->status.st_rdev) || LockHolderOf(devicePath))
        return false;
    const UniqueFd fd = OpenFoundDevice(*found, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, problem);
    if (!fd)
        return problem.error == EBUSY;  // only root opens an exclusive terminal
    int exclusive = 0;
    return ::ioctl(fd.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

SerialDevice::~SerialDevice() { Close(); }

int SerialDevice::Open(const std::string& devicePath)
{
    if (fd_ >= 0)
        return EBUSY;
    lastProblem_.clear();
    PathProblem problem;
    auto found = FindDevice(devicePath, problem);
    UniqueFd fd = found ? OpenFoundDevice(*found, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, problem) : UniqueFd();
    if (!fd) {
        lastProblem_ = problem.text;
        return problem.error;
    }
    if (const int error = Claim(fd.Get()); error != 0) {
        lastProblem_ = devicePath + ": " + std::strerror(error);
        return error;
    }
    lowLatencySet_ = AskLowLatency(fd.Get());
    fd_ = fd.Release();
    return 0;
}

// Makes the device ours: no other program may open it from now on, and none
// has it locked. A device another program made exclusive is left alone (root
// could open it anyway). On a refusal the device is left as it was found.
int SerialDevice::Claim(int fd)
{
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0)
        return errno;
    if (exclusive)
        return EBUSY;
    if (::ioctl(fd, TIOCEXCL) != 0)
        return errno;
    int error = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    else
        error = GetKernelTermios(fd, original_);
    if (error != 0)
        ::ioctl(fd, TIOCNXCL);
    return error;
}

void SerialDevice::Close()
{
    if (fd_ < 0)
        return;
    SetKernelTermios(fd_, original_);
    if (lowLatencySet_)
        DropLowLatency(fd_);
    lowLatencySet_ = false;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

std::optional<std::chrono::milliseconds> SerialDevice::LatencyTimer() const
{
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISCHR(status.st_mode))
        return std::nullopt;
    if (const std::optional<int> timer = LatencyTimerMs(status.st_rdev))
        return std::chrono::milliseconds(*timer);
    return std::nullopt;
}

int SerialDevice::ReadTermios(KernelTermios& out) const { return GetKernelTermios(fd_, out); }

int SerialDevice::ApplyTermios(const KernelTermios& wanted)
{
    KernelTermios before;
    if (const int error = GetKernelTermios(fd_, before); error != 0)
        return error;
    int error = SetKernelTermios(fd_, wanted);
    KernelTermios back;
    if (error == 0)
        error = GetKernelTermios(fd_, back);
    if (error == 0 && (!RateTook(wanted.ospeed, back.ospeed) || (back.cflag & CSIZE) != (wanted.cflag & CSIZE) ||
                       (back.cflag & CSTOPB) != (wanted.cflag & CSTOPB)))
        error = EINVAL;
    if (error != 0)
        SetKernelTermios(fd_, before);
    return error;
}

}  // namespace torvane::platform
