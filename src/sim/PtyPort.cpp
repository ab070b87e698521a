#include "sim/PtyPort.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "comm/platform/LinuxTermios2.h"
#include "comm/platform/PortDirectory.h"
#include "sim/ServoLine.h"

namespace torvane::sim {

namespace fs = std::filesystem;
namespace platform = torvane::comm::platform;

namespace {

std::string ErrnoText(int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        return "permission denied";
    return std::strerror(error);
}

void MakeRaw(int slave)
{
    termios t{};
    if (::tcgetattr(slave, &t) != 0)
        return;
    ::cfmakeraw(&t);
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    ::tcsetattr(slave, TCSANOW, &t);
    platform::KernelTermios k;
    if (platform::GetKernelTermios(slave, k) == 0) {
        platform::SetExactBitRate(k, 115200);
        platform::SetKernelTermios(slave, k);
    }
}

// A link whose target is gone was left by a line that did not end cleanly.
bool IsStaleLink(const fs::path& link)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(link, ec)) && !fs::exists(link, ec);
}

// Creates the link; false when the name is taken, throws on other failures.
bool TryLink(const fs::path& link, const std::string& device)
{
    if (IsStaleLink(link))
        ::unlink(link.c_str());
    if (::symlink(device.c_str(), link.c_str()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    throw LineError("cannot write the port-map directory " + link.parent_path().string() + ": " +
                    ErrnoText(errno));
}

std::string Describe(const fs::path& link)
{
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? link.string() : link.string() + " -> " + target.string();
}

}  // namespace

std::unique_ptr<PtyPort> PtyPort::Open(const fs::path& directory, const std::string& name)
{
    if (!name.empty()) {
        auto number = platform::PortNumberOfName(name);
        if (!number || name != "COM" + std::to_string(*number))
            throw LineError("not a port name: \"" + name + "\" (use COM1, COM2, ...)");
    }
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec)
        throw LineError("cannot create the port-map directory " + directory.string() + ": " +
                        ErrnoText(ec.value()));

    std::unique_ptr<PtyPort> port(new PtyPort);
    port->master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port->master_ < 0)
        throw LineError(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    char device[128];
    if (::grantpt(port->master_) != 0 || ::unlockpt(port->master_) != 0 ||
        ::ptsname_r(port->master_, device, sizeof device) != 0)
        throw LineError(std::string("cannot set up the pseudo-terminal: ") + std::strerror(errno));
    port->device_ = device;
    port->ownSlave_ = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (port->ownSlave_ < 0)
        throw LineError("cannot open " + port->device_ + ": " + ErrnoText(errno));
    MakeRaw(port->ownSlave_);

    if (!name.empty()) {
        const fs::path link = directory / name;
        if (!TryLink(link, port->device_))
            throw LineError("the port name " + name + " is taken: " + Describe(link));
        port->name_ = name;
        port->link_ = link;
        return port;
    }
    std::set<int> inUse;
    for (const auto& entry : platform::ListSerialPorts(directory))
        inUse.insert(entry.number);
    for (int number = kFirstAutoPortNumber; number < kFirstAutoPortNumber + 1000; ++number) {
        const std::string candidate = "COM" + std::to_string(number);
        if (inUse.count(number) || !TryLink(directory / candidate, port->device_))
            continue;
        port->name_ = candidate;
        port->link_ = directory / candidate;
        return port;
    }
    throw LineError("no free port name in " + directory.string());
}

PtyPort::~PtyPort()
{
    std::error_code ec;
    if (!link_.empty() && fs::read_symlink(link_, ec) == fs::path(device_))
        ::unlink(link_.c_str());
    if (ownSlave_ >= 0)
        ::close(ownSlave_);
    if (master_ >= 0)
        ::close(master_);
}

}  // namespace torvane::sim
