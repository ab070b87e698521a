/*
 * Claims a serial device, applies line settings and restores the old ones on release; Open stores
 * its descriptor in fd_ only after the original settings are read, so an open that fails midway
 * leaves nothing for Close to restore.
 */
#include "comm/platform/SerialDevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace torvane::comm::platform {

namespace {

// A UART makes the nearest rate its clock allows; within this share it is the asked one.
bool RateTook(std::uint32_t asked, std::uint32_t got)
{
    // Larger minus smaller, since unsigned values would wrap: asked 115200, got 117647 gives 2447,
    // within the 3456 allowed.
    const double diff = asked > got ? asked - got : got - asked;
    return diff <= asked * 0.03;
}

}  // namespace

SerialDevice::~SerialDevice()
{
    Close();
}

int SerialDevice::Open(const std::string& devicePath)
{
    if (fd_ >= 0)
        return EBUSY;
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Copied before close, which may overwrite errno.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return error;
    }
    if (const int error = GetKernelTermios(fd, original_); error != 0) {
        ::close(fd);
        return error;
    }
    ::ioctl(fd, TIOCEXCL);
    serial_struct serial{};
    // Low latency is optional: a driver that refuses either call does not fail the open.
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd, TIOCSSERIAL, &serial);
    }
    fd_ = fd;
    return 0;
}

void SerialDevice::Close()
{
    if (fd_ < 0)
        return;
    SetKernelTermios(fd_, original_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

int SerialDevice::ReadTermios(KernelTermios& out) const
{
    return GetKernelTermios(fd_, out);
}

int SerialDevice::ApplyTermios(const KernelTermios& wanted)
{
    if (const int error = SetKernelTermios(fd_, wanted); error != 0)
        return error;
    KernelTermios back;
    if (const int error = GetKernelTermios(fd_, back); error != 0)
        return error;
    // A driver may report success yet round or keep a value, so the read-back decides; EINVAL does
    // not undo what the driver did take.
    if (!RateTook(wanted.ospeed, back.ospeed) || (back.cflag & CSIZE) != (wanted.cflag & CSIZE)
        || (back.cflag & CSTOPB) != (wanted.cflag & CSTOPB))
        return EINVAL;
    return 0;
}

}  // namespace torvane::comm::platform
