#pragma once
// A pseudo-terminal for a virtual servo line.
//
// Owns the master side, and one slave descriptor of its own that keeps the
// master from seeing a hang-up while no host has the port open. The slave
// starts raw (no echo, no line editing), 115200 bit/s, 8 data bits, 2 stop
// bits. Closing (destructor) closes both; the slave device disappears with
// them. Publishing it under a port name is PortClaim's job.
//
// Not thread-safe; the line guards it. Open() throws LineError (ServoLine.h)
// with the cause.
#include <memory>
#include <string>

namespace torvane::sim {

class PtyPort {
public:
    static std::unique_ptr<PtyPort> Open();
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    int MasterFd() const { return master_; }
    int OwnSlaveFd() const { return ownSlave_; }
    const std::string& DevicePath() const { return device_; }

private:
    PtyPort() = default;
    int master_ = -1;
    int ownSlave_ = -1;
    std::string device_;
};

}  // namespace torvane::sim
