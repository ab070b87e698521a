// What the serial device does with the driver calls a pseudo-terminal cannot
// show: a refused exclusive claim, and the low-latency flag of a USB adapter.
// This program puts its own ioctl() in front of the C library's: it passes
// every call on, except the ones a test asks it to fake.
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <vector>

#include "PlatformTestSupport.h"
#include "platform/SerialDevice.h"

namespace {

struct FakeDriver {
    bool refuseExclusive = false;
    bool hasSerialFlags = false;
    int serialFlags = 0;
    std::vector<int> flagsSet;  // every TIOCSSERIAL, in order
};
FakeDriver driver;

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == TIOCEXCL && driver.refuseExclusive) {
        errno = EIO;
        return -1;
    }
    if (driver.hasSerialFlags && request == TIOCGSERIAL) {
        *static_cast<serial_struct*>(argument) = serial_struct{};
        static_cast<serial_struct*>(argument)->flags = driver.serialFlags;
        return 0;
    }
    if (driver.hasSerialFlags && request == TIOCSSERIAL) {
        driver.serialFlags = static_cast<serial_struct*>(argument)->flags;
        driver.flagsSet.push_back(driver.serialFlags);
        return 0;
    }
    return static_cast<int>(::syscall(SYS_ioctl, fd, request, argument));
}

namespace torvane::platform {
namespace {

using test::Pty;

class SerialDeviceFaults : public ::testing::Test {
protected:
    void SetUp() override { driver = FakeDriver{}; }
    void TearDown() override { driver = FakeDriver{}; }
};

TEST_F(SerialDeviceFaults, AnExclusiveClaimTheDriverRefusesFailsTheOpen)
{
    Pty pty;
    driver.refuseExclusive = true;
    SerialDevice device;
    EXPECT_EQ(device.Open(pty.SlavePath()), EIO);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.LastProblem().empty());
    EXPECT_TRUE(pty.Untouched());
}

TEST_F(SerialDeviceFaults, LowLatencyIsAskedForAndTakenBackOnClose)
{
    const struct {
        const char* adapter;
        int flagsFound;
        std::vector<int> flagsSet;
    } cases[] = {
            {"an adapter without it", ASYNC_SPD_HI, {ASYNC_SPD_HI | ASYNC_LOW_LATENCY, ASYNC_SPD_HI}},
            {"an adapter that has it already", ASYNC_LOW_LATENCY, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adapter);
        driver.hasSerialFlags = true;
        driver.serialFlags = c.flagsFound;
        driver.flagsSet.clear();
        Pty pty;
        {
            SerialDevice device;
            ASSERT_EQ(device.Open(pty.SlavePath()), 0) << device.LastProblem();
            EXPECT_NE(driver.serialFlags & ASYNC_LOW_LATENCY, 0);
        }
        EXPECT_EQ(driver.flagsSet, c.flagsSet);
        EXPECT_EQ(driver.serialFlags, c.flagsFound) << "the flags were not put back";
    }
}

}  // namespace
}  // namespace torvane::platform
