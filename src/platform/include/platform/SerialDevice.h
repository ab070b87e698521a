#pragma once
// One serial device opened for this program alone, and put back as it was
// found when it is closed.
//
// Both serial ports of the program stand on it: the window's component
// (through PosixCommApi) and the servo core's plain port. Open walks the path
// with the checks of TrustedPath.h (every level, links and the lock of a
// port-map link) and opens the character device it ends at, never anything
// else; it claims the device exclusively (TIOCEXCL at once, then flock), asks
// USB adapters for low latency and keeps the device's original line settings.
// Close puts back the line settings and the low-latency flag. ApplyTermios
// sets new line settings, reads them back and, when the driver did not take
// them, puts the previous settings back. An open that fails leaves the device
// as it was found, not exclusive.
//
// A program that ends without Close (SIGKILL, a second Ctrl+C) leaves the
// device with the line settings and low-latency flag it set, and exclusive
// for as long as the kernel keeps the terminal: a serial device drops the
// flag with its last descriptor, a pseudo-terminal slave keeps it while its
// master is open (normal users' opens then fail "busy"; root's are refused
// too, since another program may have claimed it). The next open cannot
// restore the settings: nothing tells which were there before. Nor does it
// clear the flag; IsLeftExclusive tells such a leftover from a live claim,
// and the master's owner (the virtual servo) may clear it.
//
// Threads: one owner thread for Open, ApplyTermios and Close; Fd() may be used
// by others while the device is open.
// Results: calls that can fail return 0 or the errno of the failure; Open's
// refusals are EPERM (a level of the path fails the checks), ENOTTY (not a
// character device, not a terminal, or a terminal that is no serial port),
// ENOENT (gone, or a stale link), EBUSY (another program holds it, or made it
// exclusive). LastProblem() says which level and why.
#include <chrono>
#include <optional>
#include <string>

#include "platform/LinuxTermios2.h"

namespace torvane::platform {

// The pseudo-terminal slave at `devicePath` was left exclusive: its flag is
// set while no program holds a lock on it, as when the program that claimed
// it was killed. Opens the slave for an instant to look (a pseudo-terminal
// has no modem lines to raise), through the checks of TrustedPath.h; false
// for any other device and whenever it cannot tell.
bool IsLeftExclusive(const std::string& devicePath);

class SerialDevice {
public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens `devicePath` (a device such as /dev/ttyUSB0, or a link to one
    // such as a port-map entry "<dir>/COM9") read-write, non-blocking,
    // without becoming its controlling terminal.
    int Open(const std::string& devicePath);
    // Restores the original line settings and flags and releases the device.
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Why the last Open failed, naming the path level; empty after a success.
    const std::string& LastProblem() const { return lastProblem_; }

    // The adapter's latency timer where its driver shows one in sysfs.
    std::optional<std::chrono::milliseconds> LatencyTimer() const;

    // The settings now on the line.
    int ReadTermios(KernelTermios& out) const;
    // Sets `wanted` and reads it back: EINVAL when the rate (within 3 %), the
    // data bits or the stop bits did not take. Parity is not compared: a
    // pseudo-terminal drops PARENB. On any failure the settings that were on
    // the line before are put back.
    int ApplyTermios(const KernelTermios& wanted);

private:
    int Claim(int fd);

    int fd_ = -1;
    KernelTermios original_;
    bool lowLatencySet_ = false;
    std::string lastProblem_;
};

}  // namespace torvane::platform
