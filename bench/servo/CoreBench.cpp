// The servo core over its plain POSIX port, timed in one run beside a bare
// termios loop doing the same exchange on the same pseudo-terminal, with the
// virtual servo (torvane-sim) in a process of its own, so CPU times count
// the host's side only. Runs alternate between the two in rounds, so a busy
// machine slows both alike. Also times a full line scan against the wire
// model. Prints Markdown; never fails on time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareTermios.h"
#include "Samples.h"
#include "SimProcess.h"
#include "TemporaryDirectory.h"
#include "platform/LinuxTermios2.h"
#include "servo/Commands.h"
#include "servo/Frames.h"
#include "servo/PosixPort.h"
#include "servo/session/LineScan.h"

namespace {

using namespace torvane;
using Clock = std::chrono::steady_clock;

// The simulator, the bare descriptor, the core's port and the block's rate code all take this one
// value. It must be a rate that has a rate code, since Exchanges dereferences what RateCodeOf
// returns.
constexpr int kRate = 1250000;
constexpr int kServoId = 1;
// Each exchange gets 20 x 50 = 1000 runs a side. More rounds spread the sides over more moments of
// the machine's load; more runs a round make the stretches between port openings longer.
constexpr int kRounds = 20;
constexpr int kRunsPerRound = 50;

using bench::Samples;
using bench::SimProcess;

// ---- bare termios: the physical floor (BareTermios.h) -------------------------

int BareOpen(const std::string& device) { return bench::BareOpen(device, kRate); }
using bench::BareExchange;

// ---- the core ----------------------------------------------------------------

// Keeps what a transaction monitor keeps: frame and reply bytes of each record.
class MonitorLikeListener : public servo::LineListener {
public:
    // Copies the record's bytes into the next row, so the row stays valid whatever becomes of the
    // record after the call. The modulo wraps onto the oldest row: record 1024 would overwrite row
    // 0. With one record a run, the 1000 watched runs of an exchange fill rows 0 to 999.
    void TransactionFinished(const servo::TransactionRecord& record) override
    {
        Row& row = rows_[next_++ % rows_.size()];
        row.frame.assign(record.frame.begin(), record.frame.end());
        row.received.assign(record.received.begin(), record.received.end());
        row.status = record.status;
        row.duration = record.duration;
    }

private:
    struct Row {
        servo::Bytes frame, received;
        servo::Status status;
        std::chrono::nanoseconds duration;
    };
    std::array<Row, 1024> rows_;
    std::size_t next_ = 0;
};

// One exchange in two forms: the bare side sends the frame and counts replyLength bytes, the core
// runs the operation. Both must put the same traffic on the line, or the ratios compare different
// work.
struct Exchange {
    const char* name;
    servo::Bytes frame;
    std::size_t replyLength;
    std::function<bool(servo::Transactor&)> operation;
};

std::vector<Exchange> Exchanges()
{
    // A block that keeps the servo at this run's rate (a changed rate code would move it).
    servo::ParameterBlock block;
    for (std::size_t at : servo::kCheckWordPositions)
        block.SetValue(at, 4, 40000);
    servo::SetRateCode(block, *servo::RateCodeOf(kRate));
    return {
            {"ID read (4 + 1 bytes)", servo::IdReadFrame(), servo::kIdReplyLength,
             [](servo::Transactor& line) { return servo::ReadServoId(line).ok(); }},
            {"free request (3 + 3 bytes)", servo::PositionFrame(kServoId, 0), servo::kPositionReplyLength,
             [](servo::Transactor& line) { return servo::SendPosition(line, kServoId, 0).ok(); }},
            {"block write (60 + 2 bytes)", servo::BlockWriteFrame(kServoId, block), servo::kBlockReplyLength,
             [block](servo::Transactor& line) {
                 // The block here is the lambda's own copy, because the local one is gone once the
                 // returned vector is in use.
                 return servo::WriteParameterBlock(line, kServoId, block) == servo::Status::Ok;
             }},
    };
}

const char* Verdict(bool met) { return met ? "met" : "**not met**"; }

void ReportExchanges(const std::filesystem::path& directory)
{
    // Must live through all rounds, as both sides open its terminal. Without wire delay the times
    // show the host's overhead, which transfer time would otherwise hide.
    const SimProcess sim(directory,
                         {"--id", std::to_string(kServoId), "--rate", std::to_string(kRate), "--no-wire-delay"});
    std::printf("### Exchanges at %d bit/s, virtual servo answering at once\n\n", kRate);
    std::printf("Medians of %d runs each, taken in %d alternating rounds; CPU is this process's CPU time per "
                "exchange. The core runs in the fast style (the command line's), without a listener and with one "
                "that keeps every record as a transaction monitor would.\n\n",
                kRounds * kRunsPerRound, kRounds);
    std::printf("| exchange | core: time | bare termios: time | core / bare | core: CPU | bare termios: CPU | "
                "CPU core / bare | with monitor: time | with monitor: CPU | goals (time <= 1.1x, CPU <= 1.2x) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    // Given to the Transactor for its pauses; it returns at once, so a pause asked for through it
    // adds nothing to the measured time.
    const auto noPause = [](std::chrono::milliseconds) {};
    for (const Exchange& exchange : Exchanges()) {
        // Declared outside the rounds so that the figures gather over all 20 of them.
        Samples bare, core, watched;
        MonitorLikeListener monitor;
        for (int round = 0; round < kRounds; ++round) {
            {
                // Closed again before the core's port opens: descriptors on one terminal share one
                // input queue, so only one side holds it at a time. The port in turn goes out of
                // scope before the next round's bare open.
                const int fd = BareOpen(sim.Device());
                bare.Run(kRunsPerRound, [&] { return BareExchange(fd, exchange.frame, exchange.replyLength); });
                ::close(fd);
            }
            servo::PosixPort port;
            const auto opened = port.Open("COM9", kRate, directory);
            if (!opened.ok())
                throw std::runtime_error(opened.message);
            servo::Transactor line(port, servo::LineRules::Fast(), noPause);
            core.Run(kRunsPerRound, [&] { return exchange.operation(line); });
            // Set only after the core's plain runs, which must stay free of the listener's cost.
            // The monitor is declared outside the round and so outlives the line that calls it.
            line.SetListener(&monitor);
            watched.Run(kRunsPerRound, [&] { return exchange.operation(line); });
        }
        const double timeRatio = core.Median() / bare.Median();
        const double cpuRatio = core.CpuPerRun() / bare.CpuPerRun();
        std::string failures;
        // Builds a note for the row's first cell, empty when every run was answered. Two failures
        // of the core and one with the monitor give " (2 without answer: core, 1 without answer:
        // with monitor)".
        for (const auto& [side, samples] : {std::pair{"bare", &bare}, {"core", &core}, {"with monitor", &watched}})
            if (samples->failures > 0)
                failures += std::string(failures.empty() ? " (" : ", ") + std::to_string(samples->failures) +
                            " without answer: " + side;
        if (!failures.empty())
            failures += ")";
        std::printf("| %s%s | %.0f us | %.0f us | %.2f | %.1f us | %.1f us | %.2f | %.0f us | %.1f us | %s |\n",
                    exchange.name, failures.c_str(), core.Median(), bare.Median(), timeRatio, core.CpuPerRun(),
                    bare.CpuPerRun(), cpuRatio, watched.Median(), watched.CpuPerRun(),
                    Verdict(timeRatio <= 1.1 && cpuRatio <= 1.2));
        std::fflush(stdout);
    }
}

void ReportScan(const std::filesystem::path& directory)
{
    // The wire model stays on here, since a scan's time is mostly waiting. Each servo sits at a
    // different rate, so a scan that skips a rate misses one.
    const SimProcess sim(directory, {"--id", "3", "--rate", "115200", "--servo", "17:625000", "--servo", "30:1250000"});
    std::printf("\n### Line scan, virtual servo with its wire-time model\n\n");
    std::printf("32 IDs x 3 rates with three servos on the line (ID 3 at 115200, 17 at 625000, 30 at 1250000), "
                "one stretch read per probe, fast style with its derived waits, each scan on a port opened afresh "
                "(nothing learnt before). References, in turn with it: a bare termios scan of the same probes "
                "that waits for each echo and then 1 ms for the answer, and what the window's detection waits to "
                "find one servo at 1250000 bit/s (two silent rates of 1000 ms each).\n\n");
    std::printf("| measure | scan | bare scan, 1 ms after each echo | scan / bare | window's detection | goal "
                "|\n|---|---|---|---|---|---|\n");
    std::vector<double> walls, bareWalls;
    // Both counts start at the full three and keep the minimum over the runs, so one bad scan
    // shows: 3, 3, 2, 3, 3 prints 2 and fails the goal.
    std::size_t found = 3;
    int bareFound = 3;
    for (int run = 0; run < 5; ++run) {
        servo::PosixPort port;
        if (const auto opened = port.Open("COM9", 115200, directory); !opened.ok())
            throw std::runtime_error(opened.message);
        session::ServoSession session(port, servo::LineRules::Fast());
        const auto start = Clock::now();
        // The default request has to stay at 32 IDs x 3 rates, because the report divides by 96
        // and the bare scan probes exactly those.
        const session::ScanReport report = session::ScanLine(session, session::ScanRequest{});
        walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        found = std::min(found, report.found.size());
        // Closed by hand, since the port lives until the end of the pass and the bare scan needs
        // the same terminal. The time is already taken, so closing is not counted.
        port.Close();
        const int fd = bench::BareOpen(sim.Device(), 115200);
        const auto bareStart = Clock::now();
        // With three servos, 93 of the 96 probes go unanswered and each waits its full 1 ms after
        // the echo, so this scan takes at least 93 ms.
        bareFound = std::min(bareFound, bench::BareEchoAnchoredScan(fd, {115200, 625000, 1250000}, 32,
                                                                    std::chrono::milliseconds(1)));
        bareWalls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - bareStart).count());
        ::close(fd);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(bareWalls.begin(), bareWalls.end());
    // Five sorted values put the median at index 2, so one slow scan does not move it.
    const double median = walls[walls.size() / 2];
    const double bare = bareWalls[bareWalls.size() / 2];
    std::printf("| 96 probes, median of 5 scans (%zu of 3 servos found; bare: %d of 3) | %.0f ms (%.2f ms a probe) "
                "| %.0f ms | %.2f | 2000 ms | %s (all found, <= 1.5x bare) |\n",
                found, bareFound, median, median / 96, bare, median / bare,
                Verdict(median <= 1.5 * bare && found == 3));
}

}  // namespace

int main()
{
    // The reports run in turn on one directory and one port name, each with a simulator of its own
    // that is local to it.
    return bench::RunWithTemporaryDirectory("servo bench", [](const std::filesystem::path& directory) {
        ReportExchanges(directory);
        ReportScan(directory);
    });
}
