// Times the serial component against bare termios calls on the same
// pseudo-terminal, in one run, and prints medians and ratios:
//   1. open + configure + close, on a plain pseudo-terminal;
//   2. the window's servo exchanges at 1250000 bit/s with the virtual servo
//      answering at once (in a process of its own): purge, write the frame,
//      read the echo and the answer. Through the component with the window's
//      wait hook (the Qt event loop, user input held back) and without a hook,
//      each timed in alternating rounds with a bare termios loop doing the
//      same; CPU time and context switches per exchange count this process
//      only (the component's workers included, the virtual servo not);
//   3. CPU time of a Read that waits 1000 ms for nothing, with and without the hook.
// Run by hand or through scripts/bench-report; the figures depend on the
// machine, the ratios much less.
#include <QCoreApplication>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareTermios.h"
#include "SimProcess.h"
#include "TemporaryDirectory.h"
#include "comm/CommX.h"
#include "comm/EventLoopWaitHook.h"
#include "sim/ServoBlock.h"

namespace {

using namespace torvane::comm;
using Clock = std::chrono::steady_clock;

constexpr int kPortNo = 9;
constexpr int kRate = 1250000;
constexpr int kServoId = 1;

using torvane::bench::TemporaryDirectory;

// A pseudo-terminal linked as COM9; nobody on the other side.
struct Pty {
    TemporaryDirectory directory;
    int master = -1;
    std::string slave;

    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave = ::ptsname(master);
        std::filesystem::create_symlink(slave, directory.Path() / ("COM" + std::to_string(kPortNo)));
    }
    ~Pty() { ::close(master); }
};

// The virtual servo in its own process, answering at once, on COM9 of a
// private port-map directory.
class VirtualServo {
public:
    const std::string& Device() const { return process_.Device(); }
    const std::filesystem::path& Directory() const { return directory_.Path(); }

private:
    TemporaryDirectory directory_;
    torvane::bench::SimProcess process_{directory_.Path(), {"--rate", std::to_string(kRate), "--no-wire-delay"}};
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

// Per run: median wall time, and this process's CPU time and context switches.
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

void ConfigureLikeTheWindow(TCommX& comm, const std::filesystem::path& directory, int bitRate)
{
    comm.SetPortMapDirectory(directory);
    comm.SetPortNo(kPortNo);
    comm.SetBitRate(bitRate);
    comm.SetParityBit(cpbEven);
    comm.SetStopBit(csb2);
    comm.SetFlowCtrl(cfcNone);
    comm.SetTimeOutReceive(1000);
}

using torvane::bench::BareExchange;
using torvane::bench::BareOpen;

struct Exchange {
    const char* name;
    std::string frame;
    std::size_t replyLength;
};

std::vector<Exchange> Exchanges()
{
    // The block keeps the servo at this run's rate (a changed rate code would move it).
    torvane::sim::Block block = torvane::sim::DefaultBlock();
    torvane::sim::WriteDigits(block, torvane::sim::kRateCodeAt, 2, *torvane::sim::RateCodeOfBitRate(kRate));
    const char id = static_cast<char>(kServoId);
    return {
            {"ID read (4 + 1 bytes)", std::string("\xE0\x00\x00\x00", 4), 5},
            {"free request (3 + 3 bytes)", std::string{static_cast<char>(0x80 | id), 0, 0}, 6},
            {"block write (60 + 2 bytes)",
             std::string{static_cast<char>(0xC0 | id), 0} + std::string(block.begin(), block.end()), 62},
    };
}

void ReportExchanges(bool hooked)
{
    VirtualServo servo;
    const int fd = BareOpen(servo.Device(), kRate);
    TCommX comm;
    ConfigureLikeTheWindow(comm, servo.Directory(), kRate);
    if (hooked)
        comm.SetWaitHook(WindowsHook());
    comm.OpenPort();
    for (const Exchange& exchange : Exchanges()) {
        const int expected = static_cast<int>(exchange.replyLength);
        int shortReplies = 0;
        const auto [ours, bare] = CompareInRounds(
                20, 25,
                [&] {
                    char reply[256];
                    comm.PurgeReceive();
                    comm.WriteString(exchange.frame);
                    shortReplies += comm.Read(reply, expected) == expected ? 0 : 1;
                },
                [&] { shortReplies += BareExchange(fd, exchange.frame, exchange.replyLength) ? 0 : 1; });
        std::printf("%s, %s: TCommX %.0f us, bare termios %.0f us, ratio %.2f (goal <= 1.3x); per exchange CPU "
                    "%.0f / %.0f us, context switches %.1f / %.1f%s\n",
                    exchange.name, hooked ? "window's wait hook" : "no hook", ours.medianUs, bare.medianUs,
                    ours.medianUs / bare.medianUs, ours.cpuUs, bare.cpuUs, ours.switches, bare.switches,
                    shortReplies ? (" (" + std::to_string(shortReplies) + " short replies)").c_str() : "");
    }
    comm.ClosePort();
    ::close(fd);
}

void ReportIdleRead(bool hooked)
{
    Pty pty;
    TCommX comm;
    ConfigureLikeTheWindow(comm, pty.directory.Path(), 115200);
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        Pty pty;
        const auto [commOpen, bareOpen] = CompareInRounds(
                10, 10,
                [&] {
                    TCommX comm;
                    ConfigureLikeTheWindow(comm, pty.directory.Path(), 115200);
                    comm.OpenPort();
                    comm.ClosePort();
                },
                [&] { ::close(BareOpen(pty.slave, 115200)); });
        std::printf("open+configure+close: TCommX %.0f us, bare termios %.0f us, ratio %.2f (goal < 10 ms, < 3x)\n",
                    commOpen.medianUs, bareOpen.medianUs, commOpen.medianUs / bareOpen.medianUs);
        for (const bool hooked : {true, false})
            ReportExchanges(hooked);
        for (const bool hooked : {true, false})
            ReportIdleRead(hooked);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "serial benchmark: %s\n", error.what());
        return 1;
    }
    return 0;
}
