#pragma once
// A pseudo-terminal published as "COM<n>" in a port-map directory.
//
// Owns the master side, and one slave descriptor of its own that keeps the
// master from seeing a hang-up while no host has the port open. The slave
// starts raw (no echo, no line editing), 115200 bit/s, 8 data bits, 2 stop
// bits. Closing (destructor) closes both and removes the link; a link is only
// removed while it still points at this pty.
//
// Not thread-safe; the line guards it. Open() throws LineError (ServoLine.h)
// with the path and the cause.
#include <filesystem>
#include <memory>
#include <string>

namespace torvane::sim {

class PtyPort {
public:
    // name: "COM9", or empty for the first free name from kFirstAutoPortNumber.
    static std::unique_ptr<PtyPort> Open(const std::filesystem::path& directory, const std::string& name);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    int MasterFd() const { return master_; }
    const std::string& Name() const { return name_; }
    const std::string& DevicePath() const { return device_; }
    const std::filesystem::path& LinkPath() const { return link_; }

private:
    PtyPort() = default;
    int master_ = -1;
    int ownSlave_ = -1;
    std::string name_;
    std::string device_;
    std::filesystem::path link_;
};

}  // namespace torvane::sim
