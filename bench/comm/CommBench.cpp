// Times the serial component against bare termios calls on the same
// pseudo-terminal, in one run, and prints medians and ratios:
//   1. open + configure + close
//   2. write 5 bytes and read the 5 bytes a peer thread echoes back, with the
//      window's wait hook (the Qt event loop, user input held back) and without one
//   3. CPU time of a Read that waits 1000 ms for nothing, with and without the hook
// Run by hand; the figures depend on the machine, the ratios much less.
#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comm/CommX.h"
#include "comm/EventLoopWaitHook.h"
#include "comm/platform/LinuxTermios2.h"

namespace {

using namespace torvane::comm;
using Clock = std::chrono::steady_clock;

constexpr int kPortNo = 9;

struct Pty {
    int master = -1;
    std::string slave;
    std::filesystem::path directory;

    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave = ::ptsname(master);
        std::string pattern = (std::filesystem::temp_directory_path() / "torvane-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary directory");
        directory = pattern;
        std::filesystem::create_symlink(slave, directory / ("COM" + std::to_string(kPortNo)));
    }
    ~Pty()
    {
        ::close(master);
        std::filesystem::remove_all(directory);
    }
};

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double MicrosecondsOf(const std::function<void()>& once)
{
    const auto start = Clock::now();
    once();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double ProcessCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long ContextSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Per run: median wall time, and the process's CPU time and context switches
// (every thread of the process, peers included).
struct Figures {
    double medianUs = 0;
    double cpuUs = 0;
    double switches = 0;
};

// The machine is shared: both sides are timed in alternating rounds, so a
// burst of load hits both alike. Returns the figures of a and of b.
std::pair<Figures, Figures> CompareInRounds(int rounds, int perRound, const std::function<void()>& a,
                                            const std::function<void()>& b)
{
    std::vector<double> samples[2];
    double cpu[2] = {};
    long switches[2] = {};
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const double cpuBefore = ProcessCpuSeconds();
            const long switchesBefore = ContextSwitches();
            for (int i = 0; i < perRound; ++i)
                samples[side].push_back(MicrosecondsOf(side == 0 ? a : b));
            cpu[side] += ProcessCpuSeconds() - cpuBefore;
            switches[side] += ContextSwitches() - switchesBefore;
        }
    }
    const double runs = rounds * perRound;
    const auto figures = [&](int side) {
        return Figures{Median(samples[side]), cpu[side] * 1e6 / runs, static_cast<double>(switches[side]) / runs};
    };
    return {figures(0), figures(1)};
}

std::shared_ptr<CommWaitHook> WindowsHook()
{
    return std::make_shared<EventLoopWaitHook>(QEventLoop::ExcludeUserInputEvents);
}

void ConfigureLikeTheWindow(TCommX& comm, const Pty& pty)
{
    comm.SetPortMapDirectory(pty.directory);
    comm.SetPortNo(kPortNo);
    comm.SetBitRate(115200);
    comm.SetParityBit(cpbEven);
    comm.SetStopBit(csb2);
    comm.SetFlowCtrl(cfcNone);
    comm.SetTimeOutReceive(1000);
}

void BareOpenConfigureClose(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    torvane::comm::platform::KernelTermios t;
    torvane::comm::platform::GetKernelTermios(fd, t);
    t.iflag = 0;
    t.oflag = 0;
    t.lflag = 0;
    t.cflag = CREAD | CLOCAL | CS8 | PARENB | CSTOPB;
    torvane::comm::platform::SetExactBitRate(t, 115200);
    torvane::comm::platform::SetKernelTermios(fd, t);
    ::close(fd);
}

// Echoes everything the slave side writes, until stopped.
class EchoPeer {
public:
    explicit EchoPeer(int master) : thread_([this, master] { Run(master); }) {}
    ~EchoPeer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void Run(int master)
    {
        char buffer[64];
        while (!stop_) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0 && ::write(master, buffer, static_cast<std::size_t>(n)) != n)
                return;
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The same exchange as the component's: purge the input, write, read.
bool BareRoundTrip(int fd)
{
    const char frame[5] = {1, 2, 3, 4, 5};
    ::tcflush(fd, TCIFLUSH);
    if (::write(fd, frame, 5) != 5)
        return false;
    char reply[5];
    int got = 0;
    while (got < 5) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        const ssize_t n = ::read(fd, reply + got, static_cast<std::size_t>(5 - got));
        if (n > 0)
            got += static_cast<int>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Pty pty;

    const auto [commOpen, bareOpen] = CompareInRounds(
        10, 10,
        [&] {
            TCommX comm;
            ConfigureLikeTheWindow(comm, pty);
            comm.OpenPort();
            comm.ClosePort();
        },
        [&] { BareOpenConfigureClose(pty.slave); });
    std::printf("open+configure+close: TCommX %.0f us, bare termios %.0f us, ratio %.2f (goal < 10 ms, < 3x)\n",
                commOpen.medianUs, bareOpen.medianUs, commOpen.medianUs / bareOpen.medianUs);

    for (const bool hooked : {true, false}) {
        Pty barePty;
        const int fd = ::open(barePty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        BareOpenConfigureClose(barePty.slave);
        EchoPeer barePeer(barePty.master);
        TCommX comm;
        ConfigureLikeTheWindow(comm, pty);
        if (hooked)
            comm.SetWaitHook(WindowsHook());
        comm.OpenPort();
        EchoPeer commPeer(pty.master);
        const auto [commTrip, bareTrip] = CompareInRounds(
            10, 50,
            [&] {
                char reply[5];
                comm.PurgeReceive();
                comm.WriteString(std::string("\x01\x02\x03\x04\x05", 5));
                comm.Read(reply, 5);
            },
            [&] { BareRoundTrip(fd); });
        ::close(fd);
        std::printf("write 5 + read 5 echoed, %s: TCommX %.0f us, bare loop %.0f us, ratio %.2f (goal < 1.3x); "
                    "per exchange CPU %.0f / %.0f us, context switches %.1f / %.1f (peer thread included)\n",
                    hooked ? "window's wait hook" : "no hook", commTrip.medianUs, bareTrip.medianUs,
                    commTrip.medianUs / bareTrip.medianUs, commTrip.cpuUs, bareTrip.cpuUs, commTrip.switches,
                    bareTrip.switches);
    }

    for (const bool hooked : {true, false}) {
        TCommX comm;
        ConfigureLikeTheWindow(comm, pty);
        if (hooked)
            comm.SetWaitHook(WindowsHook());
        comm.OpenPort();
        char reply[5];
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = Clock::now();
        const int got = comm.Read(reply, 5);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        std::printf("idle Read of 1000 ms, %s: returned %d after %.0f ms wall, %.2f ms CPU = %.3f%% (goal < 0.2%%)\n",
                    hooked ? "window's wait hook" : "no hook", got, wall * 1000, cpu * 1000, 100 * cpu / wall);
    }
    return 0;
}
