// The benchmark report: each exchange of the window's serial path (the servo
// core's commands through the window's transaction gate and port over the
// serial component, as the window runs them), timed in one run against
// references doing the same exchange on the same pseudo-terminal: bare termios
// calls in C++, Python's pyserial (its own process), the wire time the virtual
// servo models, and for a port change a component that pauses 100 + 100 +
// 500 ms. The virtual servo (torvane-sim) runs in a process of its own, so CPU
// times count the host side only. Prints Markdown on stdout;
// scripts/bench-report puts it into bench/README.md.
#include <QCoreApplication>

#include <poll.h>
#include <stdlib.h>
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
#include "servo/Commands.h"
#include "sim/ServoBlock.h"
#include "ui/line/TransactionGate.h"

namespace {

using namespace torvane;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 1250000;
constexpr int kServoId = 1;
constexpr int kPortNo = 9;
constexpr int kRuns = 200;
constexpr double kAnswerDelayMs = 0.2;  // the virtual servo's default
constexpr double kPausingComponentMs = 700;

struct Figure {
    double wallUs = 0;  // median per run
    double cpuUs = 0;  // this process's CPU per run
};

double CpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

Figure Measure(int runs, const std::function<void()>& once)
{
    std::vector<double> walls;
    const double cpuBefore = CpuSeconds();
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        once();
        walls.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double cpu = (CpuSeconds() - cpuBefore) * 1e6 / runs;
    std::sort(walls.begin(), walls.end());
    return {walls[walls.size() / 2], cpu};
}

// The machine is shared and its scheduling has moods: the two sides run in
// alternating rounds of 20, so both meet the same ones. A first round of each
// side only warms up (a fresh port, first wake-ups) and is not counted.
std::pair<Figure, Figure> MeasureAlternating(int runs, const std::function<void()>& a, const std::function<void()>& b)
{
    constexpr int kPerRound = 20;
    for (int i = 0; i < kPerRound; ++i) {
        a();
        b();
    }
    std::vector<double> walls[2];
    double cpu[2] = {};
    for (int done = 0; done < runs; done += kPerRound) {
        for (int side = 0; side < 2; ++side) {
            const double cpuBefore = CpuSeconds();
            for (int i = 0; i < kPerRound; ++i) {
                const auto start = Clock::now();
                (side == 0 ? a : b)();
                walls[side].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            cpu[side] += CpuSeconds() - cpuBefore;
        }
    }
    const auto figure = [&](int side) {
        std::sort(walls[side].begin(), walls[side].end());
        return Figure{walls[side][walls[side].size() / 2], cpu[side] * 1e6 / static_cast<double>(walls[side].size())};
    };
    return {figure(0), figure(1)};
}

std::string Run(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run: " + command);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (::pclose(pipe) != 0)
        throw std::runtime_error("failed: " + command + "\n" + output);
    return output;
}

// The virtual servo in its own process, on COM9 of a private port-map directory.
bench::SimProcess StartSim(const std::filesystem::path& directory, bool wireDelay)
{
    std::vector<std::string> options{"--rate", std::to_string(kRate)};
    if (!wireDelay)
        options.push_back("--no-wire-delay");
    return bench::SimProcess(directory, options);
}

// ---- bare termios --------------------------------------------------------------

int BareOpen(const std::string& device) { return bench::BareOpen(device, kRate); }
using bench::BareExchange;

// ---- pyserial ------------------------------------------------------------------

std::string Hex(const std::string& bytes)
{
    std::string hex;
    char digits[3];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

Figure Pyserial(const std::string& device, const std::string& kind, int runs, const std::string& frame = {},
                std::size_t replyLength = 0)
{
    std::string command = std::string("/usr/bin/python3 ") + TORVANE_PYSERIAL_SCRIPT + " " + device + " " +
                          std::to_string(kRate) + " " + kind + " " + std::to_string(runs);
    if (!frame.empty())
        command += " " + Hex(frame) + " " + std::to_string(replyLength);
    Figure figure;
    if (std::sscanf(Run(command).c_str(), "%lf %lf", &figure.wallUs, &figure.cpuUs) != 2)
        throw std::runtime_error("no figures from: " + command);
    return figure;
}

// ---- the program's path --------------------------------------------------------

void SetUpLikeTheWindow(comm::TCommX& comm, const std::filesystem::path& directory)
{
    comm.SetPortMapDirectory(directory);
    comm.SetPortNo(kPortNo);
    comm.SetBitRate(kRate);
    comm.SetParityBit(comm::cpbEven);
    comm.SetStopBit(comm::csb2);
    comm.SetFlowCtrl(comm::cfcNone);
    comm.SetTimeOutReceive(1000);
}

// The window's line over `comm`: its transaction gate, which installs the
// window's wait hook and shows nothing.
struct WindowLine {
    explicit WindowLine(comm::TCommX& comm) : gate(comm, {}, [](std::chrono::milliseconds) {}) {}

    ui::TransactionGate gate;
};

double WireUs(std::size_t replyLength)
{
    return (static_cast<double>(replyLength) * 12 * 1e6 / kRate) + kAnswerDelayMs * 1000;
}

const char* Verdict(bool met) { return met ? "met" : "**not met**"; }

struct Exchange {
    const char* name;
    std::string frame;
    std::size_t replyLength;
    std::function<bool(ui::TransactionGate&)> operation;
};

std::vector<Exchange> Exchanges()
{
    // The block keeps the servo at this run's rate (a changed rate code would move it).
    sim::Block block = sim::DefaultBlock();
    sim::WriteDigits(block, sim::kRateCodeAt, 2, *sim::RateCodeOfBitRate(kRate));
    const std::string blockBytes(block.begin(), block.end());
    const servo::ParameterBlock parameterBlock = *servo::ParameterBlock::FromBytes(block);
    const char id = static_cast<char>(kServoId);
    using session::ServoSession;
    return {
            {"short transaction (ID read, 4 + 1 bytes)", std::string("\xE0\x00\x00\x00", 4), 5,
             [](ui::TransactionGate& g) {
                 return g.Run([](ServoSession& s) { return servo::ReadServoId(s.Line()); }).ok();
             }},
            {"follow-mode tick (free request, 3 + 3 bytes)", std::string{static_cast<char>(0x80 | id), 0, 0}, 6,
             [](ui::TransactionGate& g) {
                 const auto position = g.Tick([](ServoSession& s) { return s.FollowTick(kServoId); });
                 return position && position->ok();
             }},
            {"block write (60 + 2 bytes)", std::string{static_cast<char>(0xC0 | id), 0} + blockBytes, 62,
             [parameterBlock](ui::TransactionGate& g) {
                 return g.Run([&](ServoSession& s) {
                     return servo::WriteParameterBlock(s.Line(), kServoId, parameterBlock);
                 }) == servo::Status::Ok;
             }},
    };
}

void ReportExchanges(const std::filesystem::path& directory, bool wireDelay)
{
    const bench::SimProcess sim = StartSim(directory, wireDelay);
    std::printf("\n### Exchanges, virtual servo %s, %d bit/s\n\n",
                wireDelay ? "with its wire-time model" : "answering at once (no wire time)", kRate);
    std::printf(
            "| exchange | ours: time | bare termios: time | pyserial: time | wire time | ours / bare | ours / wire | "
            "ours: CPU | bare termios: CPU | pyserial: CPU | CPU ours / bare | CPU ours / pyserial | "
            "goal: time <= 1.3x bare | goal: CPU <= 0.5x pyserial |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Exchange& exchange : Exchanges()) {
        std::fflush(stdout);
        int failures = 0;
        const int fd = BareOpen(sim.Device());
        comm::TCommX comm;
        SetUpLikeTheWindow(comm, directory);
        comm.OpenPort();
        WindowLine line(comm);
        const auto [ours, bare] = MeasureAlternating(
                kRuns, [&] { failures += exchange.operation(line.gate) ? 0 : 1; },
                [&] { BareExchange(fd, exchange.frame, exchange.replyLength); });
        comm.ClosePort();
        ::close(fd);
        const Figure python = Pyserial(sim.Device(), "exchange", kRuns, exchange.frame, exchange.replyLength);
        const double wire = wireDelay ? WireUs(exchange.replyLength) : 0;
        std::printf("| %s%s | %.0f us | %.0f us | %.0f us | %s | %.2f | %s | %.0f us | %.0f us | %.0f us | %.2f | %.2f "
                    "| %s | %s |\n",
                    exchange.name, failures > 0 ? (" (" + std::to_string(failures) + " timed out)").c_str() : "",
                    ours.wallUs, bare.wallUs, python.wallUs,
                    wireDelay ? (std::to_string(static_cast<int>(wire)) + " us").c_str() : "-",
                    ours.wallUs / bare.wallUs,
                    wireDelay ? std::to_string(ours.wallUs / wire).substr(0, 4).c_str() : "-", ours.cpuUs, bare.cpuUs,
                    python.cpuUs, ours.cpuUs / bare.cpuUs, ours.cpuUs / python.cpuUs,
                    Verdict(ours.wallUs <= 1.3 * bare.wallUs), Verdict(ours.cpuUs <= 0.5 * python.cpuUs));
    }
}

void ReportPortChangeAndIdle(const std::filesystem::path& directory)
{
    const bench::SimProcess sim = StartSim(directory, false);
    std::printf("\n### Port change and idle wait\n\n");
    std::printf(
            "| measure | ours | bare termios | pyserial | reference | ratio | goal |\n|---|---|---|---|---|---|---|\n");

    const Figure bare = Measure(50, [&] { ::close(BareOpen(sim.Device())); });
    comm::TCommX comm;
    SetUpLikeTheWindow(comm, directory);
    comm.OpenPort();
    const Figure ours = Measure(50, [&] {
        comm.ClosePort();
        comm.OpenPort();
    });
    const Figure python = Pyserial(sim.Device(), "open", 50);
    std::printf("| port change (close + open + configure), median | %.0f us | %.0f us | %.0f us | %.0f ms (pauses of "
                "100 + 100 + 500 ms) | %.0fx faster | %s (>= 50x) |\n",
                ours.wallUs, bare.wallUs, python.wallUs, kPausingComponentMs, kPausingComponentMs * 1000 / ours.wallUs,
                Verdict(kPausingComponentMs * 1000 / ours.wallUs >= 50));

    // A stretch read of an ID no servo on the line has: the window's path
    // waits its whole receive time-out for nothing.
    WindowLine line(comm);
    const Figure idle = Measure(1, [&] {
        line.gate.Run([](session::ServoSession& s) { return servo::ReadStretch(s.Line(), kServoId + 1); });
    });
    comm.ClosePort();
    const int fd = BareOpen(sim.Device());
    const Figure bareIdle = Measure(1, [&] {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1000);
    });
    ::close(fd);
    const Figure pythonIdle = Pyserial(sim.Device(), "idle", 1);
    const auto percent = [](const Figure& f) { return 100 * f.cpuUs / f.wallUs; };
    std::printf("| idle read waiting 1000 ms for nothing: CPU / wall | %.2f %% | %.2f %% | %.2f %% | pyserial | "
                "%.2f | %s (< 0.2 %% of wall) |\n",
                percent(idle), percent(bareIdle), percent(pythonIdle),
                pythonIdle.cpuUs > 0 ? idle.cpuUs / pythonIdle.cpuUs : 0.0, Verdict(percent(idle) < 0.2));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::RunWithTemporaryDirectory("bench report", [](const std::filesystem::path& directory) {
        std::printf("Times are medians of %d runs; CPU is this process's CPU time per run (the virtual servo runs in "
                    "a process of its own). Ratios below 1 are faster than the reference.\n",
                    kRuns);
        ReportExchanges(directory, true);
        ReportExchanges(directory, false);
        ReportPortChangeAndIdle(directory);
    });
}
