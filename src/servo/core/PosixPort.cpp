#include "servo/PosixPort.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/LinuxTermios2.h"
#include "platform/PortDirectory.h"
#include "platform/SerialDevice.h"
#include "servo/PortSurvey.h"

namespace torvane::servo {
namespace {

bool IsGone(int error) { return error == EIO || error == ENODEV || error == ENXIO; }

PortResult Failure(int error) { return {IsGone(error) ? Status::PortGone : Status::PortError, error, 0}; }

// `problem`: the device layer's own words, naming the level of the path that was refused.
std::string Why(int error, const std::string& device, const std::string& problem)
{
    switch (error) {
    case EPERM:
        if (!problem.empty())
            return problem;
        [[fallthrough]];
    case EACCES:
        return "permission denied — is the user in the dialout group?";
    case EBUSY:
        return BusyProblem(device);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "the device is missing (unplugged?)";
    case ENOTTY:
        return problem.empty() ? "not a serial device" : problem;
    default:
        return std::strerror(error);
    }
}

std::string Naming(const std::string& name, const std::string& device)
{
    return device.empty() || device == name ? name : name + " (" + device + ")";
}

// A USB adapter's latency timer, in ms, where the driver shows it in sysfs.
std::chrono::microseconds AdapterLatency(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return std::chrono::microseconds(0);
    const std::string path = "/sys/dev/char/" + std::to_string(major(status.st_rdev)) + ":" +
                             std::to_string(minor(status.st_rdev)) + "/device/latency_timer";
    std::ifstream file(path);
    int milliseconds = 0;
    if (!(file >> milliseconds) || milliseconds < 0 || milliseconds > 255)
        return std::chrono::microseconds(0);
    return std::chrono::milliseconds(milliseconds);
}

timespec Remaining(TimePoint deadline, TimePoint now)
{
    const auto left = std::max<Clock::duration>(deadline - now, Clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

struct PosixPort::Device {
    platform::SerialDevice serial;
};

std::filesystem::path DefaultPortMapDirectory() { return platform::DefaultPortMapDirectory(); }

std::optional<std::string> DeviceOfPortName(const std::string& name, const std::filesystem::path& portMapDirectory)
{
    if (!name.empty() && name.front() == '/')
        return name;
    if (name.size() < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return std::nullopt;
    const std::string canonical = "COM" + name.substr(3);
    const auto number = platform::PortNumberOfName(canonical);
    if (!number || "COM" + std::to_string(*number) != canonical)
        return std::nullopt;
    return platform::ResolvePortDevice(*number, portMapDirectory);
}

PosixPort::PosixPort() : device_(std::make_unique<Device>()) {}

PosixPort::~PosixPort() { Close(); }

int PosixPort::Fd() const { return device_->serial.Fd(); }

bool PosixPort::IsOpen() const { return device_->serial.IsOpen(); }

PosixPort::OpenResult PosixPort::Open(const std::string& name, int bitsPerSecond,
                                      const std::filesystem::path& portMapDirectory)
{
    if (IsOpen())
        return {Status::PortError, EBUSY, devicePath_,
                "cannot open " + name + ": this port is already open on " + devicePath_};
    const auto device = DeviceOfPortName(name, portMapDirectory);
    if (!device)
        return {Status::PortError, ENOENT, "",
                "cannot open " + name + ": no such port (not a device path, and no COM<n> of that name in " +
                        portMapDirectory.string() + " or among the serial devices)"};
    if (const int error = device_->serial.Open(*device); error != 0)
        return {Status::PortError, error, *device,
                "cannot open " + Naming(name, *device) + ": " + Why(error, *device, device_->serial.LastProblem())};
    devicePath_ = *device;
    latency_ = AdapterLatency(Fd());
    if (const int error = ApplyLine(bitsPerSecond); error != 0) {
        Close();
        return {Status::PortError, error, *device,
                "cannot set " + std::to_string(bitsPerSecond) + " bit/s, 8 data bits, even parity, 2 stop bits on " +
                        Naming(name, *device) + ": " + std::strerror(error)};
    }
    return {Status::Ok, 0, *device, ""};
}

void PosixPort::Close() { device_->serial.Close(); }

int PosixPort::ApplyLine(int bitsPerSecond)
{
    if (bitsPerSecond <= 0)
        return EINVAL;
    platform::KernelTermios t;
    if (const int error = device_->serial.ReadTermios(t); error != 0)
        return error;
    t.iflag = INPCK;
    t.oflag = 0;
    t.lflag = 0;
    t.cflag = CREAD | CLOCAL | CS8 | PARENB | CSTOPB;
    t.cc[VMIN] = 0;
    t.cc[VTIME] = 0;
    platform::SetExactBitRate(t, static_cast<std::uint32_t>(bitsPerSecond));
    if (const int error = device_->serial.ApplyTermios(t); error != 0)
        return error;
    bitRate_ = bitsPerSecond;
    return 0;
}

PortResult PosixPort::SetBitRate(int bitsPerSecond)
{
    if (!IsOpen()) {
        if (bitsPerSecond <= 0)
            return {Status::PortError, EINVAL, 0};
        bitRate_ = bitsPerSecond;
        return {};
    }
    if (bitsPerSecond == bitRate_)
        return {};
    if (const int error = ApplyLine(bitsPerSecond); error != 0)
        return Failure(error);
    return {};
}

PortResult PosixPort::DiscardInput()
{
    if (!IsOpen())
        return {Status::PortClosed, 0, 0};
    if (::tcflush(Fd(), TCIFLUSH) != 0)
        return Failure(errno);
    return {};
}

PortResult PosixPort::Write(std::span<const std::uint8_t> bytes, TimePoint deadline)
{
    if (!IsOpen())
        return {Status::PortClosed, 0, 0};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(Fd(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return Failure(errno);
        pollfd p{Fd(), POLLOUT, 0};
        const timespec left = Remaining(deadline, Now());
        const int ready = ::ppoll(&p, 1, &left, nullptr);
        if (ready < 0 && errno != EINTR)
            return Failure(errno);
        if (ready == 0)
            return {Status::PortError, ETIMEDOUT, done};
        if (p.revents & (POLLHUP | POLLERR))
            return {Status::PortGone, EIO, done};
    }
    return {Status::Ok, 0, done};
}

PortResult PosixPort::ReadSome(std::span<std::uint8_t> into, TimePoint deadline)
{
    if (!IsOpen())
        return {Status::PortClosed, 0, 0};
    if (into.empty())
        return {};
    for (;;) {
        pollfd p{Fd(), POLLIN, 0};
        const timespec left = Remaining(deadline, Now());
        const int ready = ::ppoll(&p, 1, &left, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Failure(errno);
        }
        if (ready == 0)
            return {};
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(Fd(), into.data(), into.size());
            if (n > 0)
                return {Status::Ok, 0, static_cast<std::size_t>(n)};
            if (n == 0)
                return {Status::PortGone, EIO, 0};
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return Failure(errno);
        }
        if (p.revents & POLLNVAL)
            return {Status::PortClosed, EBADF, 0};
        // Hung up or failed with nothing left to read: the device is gone.
        return {Status::PortGone, EIO, 0};
    }
}

}  // namespace torvane::servo
