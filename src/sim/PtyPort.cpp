/*
 * Creates a pseudo-terminal pair for a servo line. Open makes the master, unlocks and opens the
 * slave, and sets the slave's line mode through that descriptor. Each descriptor is stored in the
 * object as soon as it exists, so an exception midway closes what was already open.
 */
#include "PtyPort.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/LinuxTermios2.h"
#include "sim/ServoLine.h"

namespace torvane::sim {

namespace {

void MakeRaw(int slave)
{
    termios t{};
    if (::tcgetattr(slave, &t) != 0)
        return;
    ::cfmakeraw(&t);
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    ::tcsetattr(slave, TCSANOW, &t);
    // Reads back the settings stored just above, so the raw mode is kept while the bit rate is
    // set.
    platform::KernelTermios k;
    if (platform::GetKernelTermios(slave, k) == 0) {
        platform::SetExactBitRate(k, 115200);
        platform::SetKernelTermios(slave, k);
    }
}

}  // namespace

std::unique_ptr<PtyPort> PtyPort::Open()
{
    std::unique_ptr<PtyPort> port(new PtyPort);
    port->master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port->master_ < 0)
        throw LineError(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    char device[128];
    if (::grantpt(port->master_) != 0 || ::unlockpt(port->master_) != 0 ||
        ::ptsname_r(port->master_, device, sizeof device) != 0)
        throw LineError(std::string("cannot set up the pseudo-terminal: ") + std::strerror(errno));
    port->device_ = device;
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the process.
    port->ownSlave_ = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (port->ownSlave_ < 0)
        throw LineError("cannot open " + port->device_ + ": " + std::strerror(errno));
    MakeRaw(port->ownSlave_);
    return port;
}

PtyPort::~PtyPort()
{
    if (ownSlave_ >= 0)
        ::close(ownSlave_);
    if (master_ >= 0)
        ::close(master_);
}

}  // namespace torvane::sim
