// torvane scan on slow USB adapters: the virtual servo plays an adapter
// latency timer of 0, 4, 16 and 32 ms (--latency), and each scan stands
// beside, in the same run, a bare termios scan that waits 1 ms after each
// echo and the wire-time floor of one probe at a time. Prints Markdown;
// never fails on time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareTermios.h"
#include "SimProcess.h"
#include "TemporaryDirectory.h"
#include "TorvaneRun.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/WaitRules.h"

extern char** environ;

namespace {

using namespace torvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr int kIds = 32;
constexpr int kLatencies[] = {0, 4, 16, 32};
constexpr auto kBareAnswerWait = std::chrono::milliseconds(1);

// The line busy with the 96 probes and their answers, as if every ID answered.
double WireFloorMs()
{
    // Adds up in whole nanoseconds and converts once at the end, so the fractions of a millisecond
    // of each rate are kept.
    std::chrono::nanoseconds total{};
    for (const servo::LineRate& rate : servo::kRateTable)
        total += kIds * servo::WireTime(servo::kLiveReadReplyLength, rate.bitsPerSecond);
    return std::chrono::duration<double, std::milli>(total).count();
}

// Takes a copy, so sorting leaves the caller's order alone. `values` must not be empty; the 5 runs
// give the third smallest, values[2], and an even count would give the upper of the middle two.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The found counts start at 3, the number of servos on the simulated line, and std::min only
// lowers them. One run that misses a servo therefore shows in the row even when the other runs
// find all three.
struct Row {
    double torvaneMs = 0;
    std::size_t torvaneFound = 3;  // the fewest of the runs
    double bareMs = 0;
    int bareFound = 3;
};

// torvane scan and the bare scan in turn, kRuns each, on one line.
Row MeasureScans(const fs::path& directory, int latency)
{
    // One servo at each of three rates, so a scan must try every rate to find all of them. The
    // simulator lives until the function returns and serves both scans of each run.
    const bench::SimProcess line(directory, {"--id", "3", "--rate", "115200", "--servo", "17:625000", "--servo",
                                             "30:1250000", "--latency", std::to_string(latency)});
    std::vector<int> rates;
    for (const servo::LineRate& rate : servo::kRateTable)
        rates.push_back(rate.bitsPerSecond);
    Row row;
    std::vector<double> torvane, bare;
    // The two scans alternate within each run, so a spell of load on the machine falls on both
    // rather than on one of them.
    for (int run = 0; run < kRuns; ++run) {
        const bench::Ran ran = bench::RunTorvane({"scan", "--dir", directory.string(), "--port", "COM9"});
        torvane.push_back(ran.wallMs);
        // Counts servos by lines on stdout, which relies on torvane scan printing one line for
        // each servo it finds.
        row.torvaneFound =
                std::min(row.torvaneFound, static_cast<std::size_t>(std::count(ran.out.begin(), ran.out.end(), '\n')));
        // The port is opened before the clock starts, so the bare time covers the scan alone,
        // while wallMs also includes starting the torvane process. Closing it after each run
        // leaves the device to the next torvane scan.
        const int fd = bench::BareOpen(line.Device(), rates.front());
        const auto start = Clock::now();
        row.bareFound = std::min(row.bareFound, bench::BareEchoAnchoredScan(fd, rates, kIds, kBareAnswerWait));
        bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ::close(fd);
    }
    row.torvaneMs = Median(torvane);
    row.bareMs = Median(bare);
    return row;
}

// The yardstick depends on the latency. At 0 ms the scan is held to the bare one: 300 ms passes
// against 200 ms. From 16 ms up it is held to the floor: a floor of 2000 ms allows 2200 ms. In
// between, at 4 ms, only finding all three servos counts. A missed servo fails the goal in every
// case.
std::string Goal(int latency, const Row& row, double floorMs)
{
    const bool found = row.torvaneFound == 3;
    if (latency == 0)
        return found && row.torvaneMs <= 1.5 * row.bareMs ? "met (all found, <= 1.5x bare)"
                                                          : "**not met** (all found, <= 1.5x bare)";
    if (latency >= 16)
        return found && row.torvaneMs <= 1.1 * floorMs ? "met (all found, <= 1.1x floor)"
                                                       : "**not met** (all found, <= 1.1x floor)";
    return found ? "met (all found)" : "**not met** (all found)";
}

void ReportScans(const fs::path& root)
{
    const double wire = WireFloorMs();
    // 32 IDs at 3 rates make 96 probes, the same count WireFloorMs adds up, so both parts of the
    // floor below cover the same work.
    const int probes = kIds * static_cast<int>(servo::kRateTable.size());
    std::printf("Median of %d runs each of `torvane scan` (32 IDs x 3 rates, servos 3 @ 115200, 17 @ 625000, "
                "30 @ 1250000; start-up included) and, in turn with it on the same pseudo-terminal, of a bare termios "
                "scan of the same %d probes that waits for each echo and then 1 ms for the answer, against "
                "`torvane-sim --latency MS`. A probe cannot end before its echo is delivered, and probes cannot "
                "share a write (an answer would collide with the next probe on the one wire), so the floor of one "
                "probe at a time is %d x the latency + the %.1f ms the probes take on the wire.\n\n",
                kRuns, probes, probes, wire);
    std::printf("| adapter latency | `torvane scan` | servos found (fewest of the runs) | bare scan, 1 ms after each "
                "echo | found by the bare scan | floor, one probe at a time | torvane / bare | torvane / floor | "
                "goal |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const int latency : kLatencies) {
        // Each latency gets a directory of its own, such as latency16, so a scan looks only at the
        // simulator started for that row.
        const Row row = MeasureScans(root / ("latency" + std::to_string(latency)), latency);
        // Each probe waits out the latency once, as only one is on the line at a time: at 16 ms
        // that is 96 x 16 = 1536 ms, plus the wire time, which does not change with the latency.
        const double floorMs = probes * latency + wire;
        std::printf("| %d ms | %.0f ms | %zu of 3 | %.0f ms | %d of 3 | %.0f ms | %.2f | %.2f | %s |\n", latency,
                    row.torvaneMs, row.torvaneFound, row.bareMs, row.bareFound, floorMs, row.torvaneMs / row.bareMs,
                    row.torvaneMs / floorMs, Goal(latency, row, floorMs).c_str());
    }
    std::printf("\n");
}

}  // namespace

// ReportScans returns nothing, so a goal not met shows in the table only and does not change the
// exit status.
int main() { return torvane::bench::RunWithTemporaryDirectory("adapter bench", ReportScans); }
