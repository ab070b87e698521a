// The plain POSIX port on real pseudo-terminals: names, the line settings it
// sets and restores, why an open fails, and a closed port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ScriptedPort.h"
#include "SimLine.h"
#include "platform/LinuxTermios2.h"
#include "servo/Commands.h"

namespace torvane::servo {
namespace {

using namespace std::chrono_literals;
using testing::B;
using testing::ServoAt;
using testing::TempFolder;
// Each test gets a fresh folder in which port names are looked up. Tests that need a servo call
// StartLine first, which puts a simulated line there; the others leave the folder empty or open a
// device by its path.
class PosixPortTest : public ::testing::Test {
protected:
    void StartLine()
    {
        sim::LineOptions options;
        // The same folder goes to PosixPort::Open, so a COM name resolves to this simulated line.
        options.portMapDirectory = directory_.Path();
        options.noWireDelay = true;
        options.servos = {ServoAt(1, 625000)};
        line_ = std::make_unique<sim::ServoLine>(options);
    }

    // A pseudo-terminal of the test's own: its master reads the line
    // settings of the slave that the port opens, whoever the test runs as
    // (a second open of the slave would meet the port's exclusive claim,
    // which only root passes).
    struct OwnTerminal {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling one. The checks
        // in the body are EXPECT because gtest's ASSERT returns from the function, which a
        // constructor does not allow.
        OwnTerminal() : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
        {
            EXPECT_GE(master, 0);
            EXPECT_EQ(::grantpt(master), 0);
            EXPECT_EQ(::unlockpt(master), 0);
            // ptsname hands back a static buffer that a later call overwrites, so the name is
            // copied into a string.
            device = ::ptsname(master);
        }
        ~OwnTerminal() { ::close(master); }
        // A copy would close the same master descriptor twice.
        OwnTerminal(const OwnTerminal&) = delete;
        OwnTerminal& operator=(const OwnTerminal&) = delete;

        platform::KernelTermios Settings() const
        {
            platform::KernelTermios t;
            EXPECT_EQ(platform::GetKernelTermios(master, t), 0);
            return t;
        }

        int master;
        std::string device;
    };

    // Declared before line_ and so destroyed after it: the folder outlives the line that uses it.
    TempFolder directory_;
    std::unique_ptr<sim::ServoLine> line_;
};

TEST_F(PosixPortTest, OpensByTheWindowsNameOrByDevicePathAndTalksToTheServo)
{
    StartLine();
    const std::string name = line_->PortName();
    std::string lower = name;
    // Only the three-letter prefix changes case, so "COM5" is asked for as "com5" and must find
    // the same port.
    lower.replace(0, 3, "com");
    for (const std::string& asked : {name, lower, line_->LinkPath().string()}) {
        // A new port for each name: the last one has gone out of scope and let go of the device
        // before the next Open claims it.
        PosixPort port;
        const PosixPort::OpenResult opened = port.Open(asked, 625000, directory_.Path());
        ASSERT_TRUE(opened.ok()) << asked << ": " << opened.message;
        EXPECT_EQ(opened.device, line_->LinkPath().string());
        EXPECT_EQ(port.Latency(), std::nullopt);  // a pty's driver tells no latency
        Transactor transactor(port, LineRules::Fast(200ms));
        EXPECT_TRUE(ReadStretch(transactor, 1).ok()) << asked;
    }
}

TEST_F(PosixPortTest, SetsEightDataBitsTwoStopBitsAndTheExactRateAndRestoresTheDeviceOnClose)
{
    const OwnTerminal terminal;
    const platform::KernelTermios before = terminal.Settings();
    {
        // The inner scope ends the port's life, and with it the open device, before the settings
        // are read again below.
        PosixPort port;
        ASSERT_TRUE(port.Open(terminal.device, 1250000, directory_.Path()).ok());
        platform::KernelTermios t = terminal.Settings();
        EXPECT_EQ(t.cflag & CSIZE, static_cast<std::uint32_t>(CS8));
        EXPECT_TRUE(t.cflag & CSTOPB);
        // With kBother the rate stands as a plain number in ospeed; 1250000 has no Bxxx constant
        // of its own.
        EXPECT_EQ(t.cflag & platform::kCbaudMask, platform::kBother);
        EXPECT_EQ(t.ospeed, 1250000u);
        EXPECT_EQ(t.lflag & (ICANON | ECHO), 0u);  // raw: no line editing, no local echo

        ASSERT_TRUE(port.SetBitRate(625000).ok());
        EXPECT_EQ(terminal.Settings().ospeed, 625000u);
        // A refused rate must leave the earlier one in force, so BitRate still tells 625000.
        EXPECT_EQ(port.SetBitRate(0).status, Status::PortError);
        EXPECT_EQ(port.BitRate(), 625000);
    }
    const platform::KernelTermios after = terminal.Settings();
    EXPECT_EQ(after.cflag, before.cflag);
    EXPECT_EQ(after.lflag, before.lflag);
    EXPECT_EQ(after.ospeed, before.ospeed);
}

TEST_F(PosixPortTest, AnUnknownNameSaysWhereItLooked)
{
    // StartLine was not called, so even the well-formed COM77 finds nothing; the malformed names
    // must end in the same ENOENT and not in an error of their own.
    for (const std::string name : {"COM77", "COM0", "COMX", "COM09", "", "ttyUSB0"}) {
        PosixPort port;
        const PosixPort::OpenResult opened = port.Open(name, 115200, directory_.Path());
        EXPECT_EQ(opened.status, Status::PortError) << name;
        EXPECT_EQ(opened.systemError, ENOENT) << name;
        EXPECT_NE(opened.message.find("no such port"), std::string::npos) << opened.message;
        EXPECT_NE(opened.message.find(directory_.Path().string()), std::string::npos) << opened.message;
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST_F(PosixPortTest, APortHeldByAnotherProgramIsBusyAndNamesItsHolder)
{
    StartLine();
    PosixPort first;
    // The rate need not match the servo's 625000, as nothing is exchanged here.
    ASSERT_TRUE(first.Open(line_->PortName(), 115200, directory_.Path()).ok());
    PosixPort second;
    const PosixPort::OpenResult opened = second.Open(line_->PortName(), 115200, directory_.Path());
    EXPECT_EQ(opened.systemError, EBUSY);
    // Both ports live in this process, so the holder named is the test itself. Its name is read
    // from the kernel, which cuts it to 15 characters, and not taken from the program's path.
    std::ifstream comm("/proc/self/comm");
    std::string self;
    std::getline(comm, self);
    EXPECT_EQ(opened.message, "cannot open " + line_->PortName() + " (" + line_->LinkPath().string() +
                                      "): busy — held by " + self + " (pid " + std::to_string(::getpid()) + ")");
}

TEST_F(PosixPortTest, ADevicePathThatIsMissingOrNoSerialDeviceSaysSo)
{
    // The first path does not exist; the second opens, but is no terminal. Whole messages are
    // compared, so a change of wording must be made here too.
    const std::pair<const char*, const char*> cases[] = {
            {"/dev/ttyUSB-none", "cannot open /dev/ttyUSB-none: the device is missing (unplugged?)"},
            {"/dev/null", "cannot open /dev/null: /dev/null is not a serial device (it is a mem device)"},
    };
    for (const auto& [path, message] : cases) {
        PosixPort port;
        const PosixPort::OpenResult opened = port.Open(path, 115200, directory_.Path());
        EXPECT_EQ(opened.status, Status::PortError);
        EXPECT_EQ(opened.message, message);
        EXPECT_FALSE(port.IsOpen());
    }
}

// Run as root, the test gives the open to another user in a child process.
TEST(PosixPortPermission, ADeniedOpenNamesTheDialoutGroup)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string device = ::ptsname(master);
    // Leaves access to the owner alone, so neither group nor others can open the device.
    ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // Giving up root cannot be undone, so it happens in a child and the tests that follow keep
    // their rights.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // Groups and group ID go first: after setuid the process may no longer change them. Exit
        // code 2 makes the parent's status check fail, so a failed switch is not taken for a wrong
        // message.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        PosixPort port;
        const std::string message = port.Open(device).message;
        // A failed EXPECT in the child would be lost to the parent's gtest, so the message travels
        // through the pipe and is compared there. _exit then skips the exit handlers copied from
        // the parent.
        [[maybe_unused]] const auto n = ::write(pipe[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string message;
    char buffer[256];
    // read returns 0 only once every write end is closed; had the parent kept its own open, this
    // loop would never end.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    // Checked before the message, which means nothing unless the child really became the other
    // user.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(message, "cannot open " + device + ": permission denied — is the user in the dialout group?");
}

TEST(PosixPortClosed, EveryCallOfAClosedPortFailsAtOnceAndTheRateIsKept)
{
    PosixPort port;
    EXPECT_FALSE(port.IsOpen());
    // With no device to set, the rate is only remembered, and the call still succeeds.
    EXPECT_TRUE(port.SetBitRate(625000).ok());
    EXPECT_EQ(port.BitRate(), 625000);
    EXPECT_EQ(port.DiscardInput().status, Status::PortClosed);
    // The deadline lies a second ahead, yet the answer must be PortClosed and not a time-out.
    EXPECT_EQ(port.Write(B({1}), Clock::now() + 1s).status, Status::PortClosed);
    std::uint8_t byte;
    EXPECT_EQ(port.ReadSome({&byte, 1}, Clock::now() + 1s).status, Status::PortClosed);
    // The transactor must pass the port's status on unchanged, and not report a missing echo.
    Transactor line(port, LineRules::Window());
    EXPECT_EQ(ReadServoId(line).status, Status::PortClosed);
}

}  // namespace
}  // namespace torvane::servo
