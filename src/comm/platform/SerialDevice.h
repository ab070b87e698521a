#pragma once
// One serial device opened for this program alone, and put back as it was
// found when it is closed.
//
// Both serial ports of the program stand on it: the window's component
// (through PosixCommApi) and the servo core's plain port. Open claims the
// device exclusively (flock + TIOCEXCL), asks USB adapters for low latency and
// keeps the device's original line settings; Close restores them. ApplyTermios
// sets new line settings, reads them back and refuses what the driver did not
// take.
//
// Threads: one owner thread for Open, ApplyTermios and Close; Fd() may be used
// by others while the device is open.
// Results: calls that can fail return 0 or the errno of the failure.
#include <string>

#include "comm/platform/LinuxTermios2.h"

namespace torvane::comm::platform {

class SerialDevice {
public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens `devicePath` read-write, non-blocking, without becoming its
    // controlling terminal; EBUSY when another program holds it.
    int Open(const std::string& devicePath);
    // Restores the original line settings and releases the device.
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // The settings now on the line.
    int ReadTermios(KernelTermios& out) const;
    // Sets `wanted` and reads it back: EINVAL when the rate (within 3 %), the
    // data bits or the stop bits did not take. Parity is not compared: a
    // pseudo-terminal drops PARENB.
    int ApplyTermios(const KernelTermios& wanted);

private:
    int fd_ = -1;
    KernelTermios original_;
};

}  // namespace torvane::comm::platform
