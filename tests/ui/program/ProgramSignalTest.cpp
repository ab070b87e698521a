// The window program ended by a signal closes like a click on its close box:
// it leaves with status 0 and the line gets back the settings it had before
// the program opened it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/LinuxTermios2.h"
#include "ui/PortList.h"

extern char** environ;

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::GetKernelTermios;
using platform::KernelTermios;

constexpr char kPortName[] = "COM9";

// The program's own copy, so its settings file beside it is this test's alone.
class ProgramFolder {
public:
    // Builds the whole tree before a program or a port uses it: bin with the copied executable,
    // runtime/torvane/ports for the port links, and config. Any failure throws, which ends the
    // test before its body runs.
    ProgramFolder()
    {
        // mkdtemp writes the unique name over the six X characters in place, so the pattern has to
        // be a writable string, and root_ is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "torvane-program-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary directory");
        root_ = pattern;
        fs::create_directories(root_ / "bin");
        fs::copy_file(TORVANE15_PROGRAM, Program());
        fs::create_directories(PortMapDirectory());
        // Climbs from ports through torvane to runtime and stops before root_. Each of the three
        // gets exactly owner-only rights, whatever the umask gave it at creation.
        for (fs::path level = PortMapDirectory(); level != root_; level = level.parent_path())
            fs::permissions(level, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(root_ / "config");
    }
    ~ProgramFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path Program() const { return root_ / "bin" / "Torvane15"; }
    fs::path RuntimeDirectory() const { return root_ / "runtime"; }
    fs::path PortMapDirectory() const { return RuntimeDirectory() / "torvane" / "ports"; }
    fs::path ConfigDirectory() const { return root_ / "config"; }

private:
    fs::path root_;
};

// A pseudo-terminal whose slave is the port; the master side watches its settings.
class PtyPort {
public:
    explicit PtyPort(const fs::path& link)
    {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_CLOEXEC keeps
        // the master out of the spawned program, which can then reach the line only through the
        // link.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        fs::create_symlink(::ptsname(master_), link);
    }
    ~PtyPort() { ::close(master_); }

    // Settings a user's terminal might have: 9600 bit/s, 7 data bits, odd parity, line editing.
    void SetUserSettings()
    {
        // On Linux the termios calls on a pty master act on the slave's settings, so the test can
        // set and read them without opening the port itself.
        termios t{};
        ::tcgetattr(master_, &t);
        // CSIZE covers several bits, so the old character size is cleared before CS7 is put in; a
        // plain OR could leave a different size.
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CREAD;
        t.c_lflag |= ICANON | ECHO;
        ::cfsetispeed(&t, B9600);
        ::cfsetospeed(&t, B9600);
        if (::tcsetattr(master_, TCSANOW, &t) != 0)
            throw std::runtime_error("cannot set the pty's settings");
    }

    KernelTermios Settings() const
    {
        KernelTermios t;
        GetKernelTermios(master_, t);
        return t;
    }

private:
    int master_ = -1;
};

// Owns one child process. pid_ is positive from a successful start until Wait has collected the
// status, and -1 otherwise.
class Program {
public:
    explicit Program(const ProgramFolder& folder)
    {
        // This list is the child's entire environment; nothing is inherited from the test. It is
        // complete before pointers into its strings are taken, and it stays alive until
        // posix_spawn has returned.
        std::vector<std::string> variables = {
                "QT_QPA_PLATFORM=offscreen",
                "XDG_RUNTIME_DIR=" + folder.RuntimeDirectory().string(),
                "XDG_CONFIG_HOME=" + folder.ConfigDirectory().string(),
                "HOME=" + folder.ConfigDirectory().string(),
                "PATH=/usr/bin:/bin",
        };
        std::vector<char*> environment;
        for (auto& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        std::string program = folder.Program().string();
        char* argv[] = {program.data(), nullptr};
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environment.data()) != 0)
            throw std::runtime_error("cannot start " + program);
    }
    ~Program()
    {
        // Still positive when an assertion left the test early or Wait ran out of time. SIGKILL
        // cannot be caught, so the blocking waitpid that follows soon collects the child.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Call it only before Wait has returned a status: afterwards pid_ is -1, which kill takes as
    // every process the caller may signal.
    void Signal(int number) { ::kill(pid_, number); }

    // The wait status, or nothing when the program did not end in time.
    std::optional<int> Wait(std::chrono::seconds bound)
    {
        const auto deadline = Clock::now() + bound;
        int status = 0;
        // With WNOHANG, waitpid returns 0 as long as the child runs. On a timeout pid_ is kept, so
        // the destructor can still end the child.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The child is collected and its number may be given to another process, so the destructor
        // must not signal it.
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class ProgramSignal : public ::testing::TestWithParam<int> {
protected:
    // Members are built before this body runs, so the link to the pty already stands in the port
    // directory when the list is read.
    ProgramSignal()
    {
        // The window opens at start the port whose box index the settings file holds.
        const auto ports = SortedPorts(folder.PortMapDirectory());
        std::size_t index = 0;
        while (index < ports.size() && ports[index].name != kPortName)
            ++index;
        if (index == ports.size())
            throw std::runtime_error("the pty is not in the port list");
        // CommPort counts from 1, so a port found at index 0 is written as 1. The temporary stream
        // closes at the end of the statement, which puts the file on disk before a program starts.
        std::ofstream(folder.Program().parent_path() / "Torvane.ini")
                << "[TorvPort]\r\nCommPort=" << index + 1 << "\r\n\r\n";
    }

    // Declared before port because the link is made inside this folder.
    ProgramFolder folder;
    PtyPort port{folder.PortMapDirectory() / kPortName};
};

TEST_P(ProgramSignal, ClosesTheWindowAndPutsTheLineSettingsBack)
{
    port.SetUserSettings();
    // Read back from the kernel instead of assumed from the request, so the final comparison is
    // with what the line really held.
    const KernelTermios before = port.Settings();
    Program program(folder);
    // The user's speed is 9600, so seeing 115200 shows that the program has opened the port and
    // changed it. A signal sent earlier would leave nothing to restore.
    ASSERT_TRUE(WaitUntil([&] { return port.Settings().ospeed == 115200; }, std::chrono::seconds(30)))
            << "the window did not open its port";

    program.Signal(GetParam());
    const auto status = program.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);

    // The program has ended and can no longer touch the line, while the master held open here
    // keeps the pty in being for this reading.
    const KernelTermios after = port.Settings();
    EXPECT_EQ(after.ospeed, before.ospeed);
    EXPECT_EQ(after.cflag, before.cflag);
    EXPECT_EQ(after.lflag, before.lflag);
    EXPECT_EQ(after.iflag, before.iflag);
}

// sigabbrev_np gives the names without their prefix, such as TERM, which are valid as test name
// suffixes.
INSTANTIATE_TEST_SUITE_P(TerminationSignals, ProgramSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace torvane::ui
