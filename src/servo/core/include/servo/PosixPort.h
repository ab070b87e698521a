#pragma once
// The servo line on a serial device through plain POSIX calls, for programs
// without an event loop (the command line, the Python module, robot code):
// no threads, no Qt; poll and read with nanosecond deadlines.
//
// Names: a port is opened by the name the window shows ("COM9": a link in
// the port-map directory, or a real device by the fixed numbering rule) or
// by a device path ("/dev/ttyUSB0"). The device is claimed for this program
// alone, asked for low latency where it is a USB adapter, set raw to 8 data
// bits, even parity and 2 stop bits, and put back as it was found on Close.
// Opening and claiming are the platform's SerialDevice; this class only
// drives the line.
//
// Errors: Open says why in a message a user can act on (permission: the
// dialout group; busy: another program holds it; missing). During use a
// device that vanishes is PortGone; other failures PortError with the errno.
// Threads: one thread at a time (the Transactor sees to it).
// Ownership: owns the device; the destructor closes it.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "servo/Port.h"

namespace torvane::servo {

// $XDG_RUNTIME_DIR/torvane/ports, else /tmp/torvane-<uid>/ports.
std::filesystem::path DefaultPortMapDirectory();

// The device a port name stands for: a path as given, "COM<n>" through the
// port-map directory or the numbering rule; nullopt for an unknown name.
std::optional<std::string> DeviceOfPortName(const std::string& name, const std::filesystem::path& portMapDirectory);

class PosixPort final : public Port {
public:
    struct OpenResult {
        Status status = Status::Ok;
        int systemError = 0;
        std::string device;  // what the name stood for, when known
        std::string message;  // "cannot open COM9 (/dev/ttyUSB0): permission denied — ..."

        bool ok() const { return status == Status::Ok; }
    };

    PosixPort();
    ~PosixPort() override;
    PosixPort(const PosixPort&) = delete;
    PosixPort& operator=(const PosixPort&) = delete;

    OpenResult Open(const std::string& name, int bitsPerSecond = 115200,
                    const std::filesystem::path& portMapDirectory = DefaultPortMapDirectory());
    void Close();
    const std::string& DevicePath() const { return devicePath_; }

    bool IsOpen() const override;
    PortResult SetBitRate(int bitsPerSecond) override;
    int BitRate() const override { return bitRate_; }
    PortResult DiscardInput() override;
    PortResult Write(std::span<const std::uint8_t> bytes, TimePoint deadline) override;
    PortResult ReadSome(std::span<std::uint8_t> into, TimePoint deadline) override;
    std::optional<std::chrono::microseconds> Latency() const override { return latency_; }

private:
    struct Device;

    int Fd() const;
    int ApplyLine(int bitsPerSecond);

    std::unique_ptr<Device> device_;
    std::string devicePath_;
    int bitRate_ = 115200;
    std::optional<std::chrono::microseconds> latency_;
};

}  // namespace torvane::servo
