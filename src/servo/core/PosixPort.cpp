/*
 * Opens a serial device by path or COM name, sets it to raw bytes at an exact bit rate, and reads
 * and writes it against deadlines. Open resolves the name, opens the device and applies the line
 * settings through ApplyLine, which SetBitRate uses again for later changes. Writes and reads wait
 * in poll until the caller's deadline. Failures come back as a status with the system's error
 * number; a device that has disappeared is kept apart as PortGone, so callers can tell it from
 * other port errors.
 */
#include "servo/PosixPort.h"

#include <poll.h>
#include <termios.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/DeviceProblem.h"
#include "platform/FdIo.h"
#include "platform/LinuxTermios2.h"
#include "platform/PortDirectory.h"
#include "platform/SerialDevice.h"
#include "servo/PortSurvey.h"

namespace torvane::servo {
namespace {

// The byte count is 0 here even when part of a write had already gone out; the time-out and
// hang-up returns in Write give the real count.
PortResult Failure(int error)
{
    const bool gone = platform::DeviceProblemOf(error) == platform::DeviceProblem::Missing;
    return {gone ? Status::PortGone : Status::PortError, error, 0};
}

// `problem`: the device layer's own words, naming the level of the path that was refused.
std::string Why(int error, const std::string& device, const std::string& problem)
{
    switch (platform::DeviceProblemOf(error)) {
    case platform::DeviceProblem::Busy:
        return BusyProblem(device);
    case platform::DeviceProblem::UnsafePath:
    case platform::DeviceProblem::NotSerial:
        return problem.empty() ? platform::DeviceProblemText(error) : problem;
    default:
        return platform::DeviceProblemText(error);
    }
}

// Shows the device beside the name only when it adds something: "COM9 (/dev/pts/5)", but a path
// given as the name appears once.
std::string Naming(const std::string& name, const std::string& device)
{
    return device.empty() || device == name ? name : name + " (" + device + ")";
}

}  // namespace

struct PosixPort::Device {
    platform::SerialDevice serial;
};

std::filesystem::path DefaultPortMapDirectory() { return platform::DefaultPortMapDirectory(); }

std::optional<std::string> DeviceOfPortName(const std::string& name, const std::filesystem::path& portMapDirectory)
{
    // An absolute path is passed on as it stands; whether it exists is found out by the open.
    if (!name.empty() && name.front() == '/')
        return name;
    if (name.size() < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return std::nullopt;
    // The prefix is put in capitals, so "com7" is looked up as COM7. The number must then print
    // back to the same text, which turns down forms such as "COM07" that would give one port
    // several names.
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
    // A second Open is refused instead of replacing the first, so the device in use is never
    // closed by surprise.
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
    latency_ = device_->serial.LatencyTimer();
    if (const int error = ApplyLine(bitsPerSecond); error != 0) {
        // A device that cannot run the line settings is closed again, so a failed Open leaves no
        // port held.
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
    // Input parity checking is on, and with neither IGNPAR nor PARMRK set the kernel delivers a
    // byte with a parity error as 0. All other input processing is off, so no byte value is
    // translated or taken as flow control.
    t.iflag = INPCK;
    t.oflag = 0;
    t.lflag = 0;
    // PARENB without PARODD means even parity, and CSTOPB means two stop bits. CLOCAL ignores the
    // modem control lines, and leaving out CRTSCTS turns hardware flow control off.
    t.cflag = CREAD | CLOCAL | CS8 | PARENB | CSTOPB;
    // With both at 0 a read returns at once with whatever is there; the waiting is done by poll in
    // ReadSome.
    t.cc[VMIN] = 0;
    t.cc[VTIME] = 0;
    // Must follow the assignment of cflag, since Linux keeps the speed selection bits there and
    // assigning it whole would wipe them.
    platform::SetExactBitRate(t, static_cast<std::uint32_t>(bitsPerSecond));
    if (const int error = device_->serial.ApplyTermios(t); error != 0)
        return error;
    // Recorded only once the device has accepted it, so after a failure SetBitRate does not take
    // the refused rate for the current one.
    bitRate_ = bitsPerSecond;
    return 0;
}

PortResult PosixPort::SetBitRate(int bitsPerSecond)
{
    if (!IsOpen()) {
        // On a closed port the rate is only remembered. Open applies the rate it is given through
        // ApplyLine directly, so the shortcut below for an unchanged rate cannot skip setting up a
        // newly opened device.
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
    const platform::IoResult discarded = platform::DiscardInput(Fd());
    if (discarded.error != 0)
        return Failure(discarded.error);
    return {Status::Ok, 0, discarded.count};
}

// Success means the system has accepted every byte, not that the last one has left the wire. The
// deadline counts only when the device has no room: a write accepted at once succeeds even if the
// deadline has passed.
PortResult PosixPort::Write(std::span<const std::uint8_t> bytes, TimePoint deadline)
{
    if (!IsOpen())
        return {Status::PortClosed, 0, 0};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const platform::IoResult step = platform::WriteAll(Fd(), bytes.data() + done, bytes.size() - done);
        done += step.count;
        if (step.error == 0)
            break;
        // EAGAIN means the output buffer is full; the loop waits for room and goes on from the
        // first unsent byte.
        if (step.error != EAGAIN)
            return Failure(step.error);
        const platform::WaitOutcome ready = platform::WaitUntil(Fd(), POLLOUT, deadline);
        if (ready.error != 0)
            return Failure(ready.error);
        if (ready.events == 0)
            return {Status::PortError, ETIMEDOUT, done};
        if (ready.events & (POLLHUP | POLLERR))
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
        const platform::WaitOutcome ready = platform::WaitUntil(Fd(), POLLIN, deadline);
        if (ready.error != 0)
            return Failure(ready.error);
        // Reaching the deadline with nothing to read is no failure: it gives the same empty result
        // as a request for no bytes.
        if (ready.events == 0)
            return {};
        // Tested before the hang-up flags, because poll can report both together and the bytes
        // that arrived before the hang-up must still be delivered.
        if (ready.events & POLLIN) {
            const platform::IoResult got = platform::ReadOnce(Fd(), into.data(), into.size());
            // The data was no longer there when read; the wait resumes with the same deadline, so
            // retries do not lengthen it.
            if (got.error == EAGAIN)
                continue;
            if (got.error != 0)
                return Failure(got.error);
            // Readable yet empty means end of file, which a terminal reports after a hang-up.
            if (got.count == 0)
                return {Status::PortGone, EIO, 0};
            return {Status::Ok, 0, got.count};
        }
        if (ready.events & POLLNVAL)
            return {Status::PortClosed, EBADF, 0};
        // Hung up or failed with nothing left to read: the device is gone.
        return {Status::PortGone, EIO, 0};
    }
}

}  // namespace torvane::servo
