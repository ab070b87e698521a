// The serial device on a real pseudo-terminal, whose master side sees what
// the device leaves on the line.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "PlatformTestSupport.h"
#include "platform/SerialDevice.h"

namespace torvane::platform {
namespace {

using test::Pty;

// The settings come in by value, so the caller's copy stays as it was. `size` is ORed in after the
// CSIZE bits are cleared and must therefore be one of the CS5 to CS8 values.
KernelTermios WithRateAndSize(KernelTermios t, std::uint32_t rate, std::uint32_t size)
{
    SetExactBitRate(t, rate);
    t.cflag = (t.cflag & ~static_cast<std::uint32_t>(CSIZE)) | size;
    return t;
}

TEST(SerialDevice, ASettingTheDriverRefusesIsUndone)
{
    Pty pty;
    SerialDevice device;
    ASSERT_EQ(device.Open(pty.SlavePath()), 0) << device.LastProblem();
    KernelTermios now;
    ASSERT_EQ(device.ReadTermios(now), 0);
    const KernelTermios good = WithRateAndSize(now, 115200, CS8);
    // This puts a known rate on the line first. A refused change has to fall back to these 115200
    // bit/s, not to whatever the terminal started with.
    ASSERT_EQ(device.ApplyTermios(good), 0);

    // A pseudo-terminal keeps 8 data bits whatever it is asked for.
    EXPECT_EQ(device.ApplyTermios(WithRateAndSize(good, 625000, CS7)), EINVAL);
    KernelTermios seen;
    // The master end is asked, so the check does not rest on what the device says about itself.
    ASSERT_EQ(GetKernelTermios(pty.Master(), seen), 0);
    EXPECT_EQ(seen.ospeed, 115200u) << "the refused settings stayed on the line";
    EXPECT_EQ(seen.ispeed, 115200u);
}

TEST(SerialDevice, ClosingPutsTheLineBackAsItWasFound)
{
    Pty pty;
    {
        SerialDevice device;
        ASSERT_EQ(device.Open(pty.SlavePath()), 0) << device.LastProblem();
        KernelTermios now;
        ASSERT_EQ(device.ReadTermios(now), 0);
        ASSERT_EQ(device.ApplyTermios(WithRateAndSize(now, 625000, CS8)), 0);
    }
    // The inner scope has ended by now, so it is the destructor, with no explicit close, that must
    // have restored the line.
    EXPECT_TRUE(pty.Untouched());
}

bool IsExclusive(int fd)
{
    int exclusive = 0;
    // A failed ioctl counts as not exclusive too.
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

// Another program's descriptor on the slave, as a terminal program opens it.
class OtherProgram {
public:
    // O_NOCTTY keeps the slave from becoming the controlling terminal of the test process.
    explicit OtherProgram(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~OtherProgram() { ::close(fd_); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

TEST(SerialDevice, ABusyOpenLeavesTheDeviceOpenToOthers)
{
    Pty pty;
    OtherProgram holder(pty.SlavePath());
    // The flock is what makes the open busy here. The exclusive flag belongs to the terminal and
    // not to one descriptor, so the holder can see whether the failed open left it set.
    ASSERT_EQ(::flock(holder.Fd(), LOCK_EX | LOCK_NB), 0);
    SerialDevice device;
    EXPECT_EQ(device.Open(pty.SlavePath()), EBUSY);
    EXPECT_FALSE(IsExclusive(holder.Fd())) << "the failed open left the device exclusive";
}

TEST(SerialDevice, ADeviceAnotherProgramMadeExclusiveIsLeftAlone)
{
    Pty pty;
    OtherProgram holder(pty.SlavePath());
    ASSERT_EQ(::ioctl(holder.Fd(), TIOCEXCL), 0);
    SerialDevice device;
    EXPECT_EQ(device.Open(pty.SlavePath()), EBUSY);
    EXPECT_TRUE(IsExclusive(holder.Fd()));
    EXPECT_TRUE(pty.Untouched());
}

}  // namespace
}  // namespace torvane::platform
