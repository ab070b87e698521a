// torvane scan on slow USB adapters: the virtual servo plays an adapter
// latency timer of 0, 4, 16 and 32 ms (--latency), and each scan stands
// beside the wire-time floors of the same 96 probes. Prints Markdown; never
// fails on time.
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

// An odd count, so the median is a measured run and not one side of an even split.
constexpr int kRuns = 3;
constexpr int kIds = 32;
constexpr int kLatencies[] = {0, 4, 16, 32};

// The line busy with the 96 probes and their answers, as if every ID answered.
double WireFloorMs()
{
    // Summed in whole nanoseconds over the rate table and turned into milliseconds once at the
    // end. Each rate adds 32 times the wire time of one reply at that rate, so slower rates weigh
    // more.
    std::chrono::nanoseconds total{};
    for (const servo::LineRate& rate : servo::kRateTable)
        total += kIds * servo::WireTime(servo::kLiveReadReplyLength, rate.bitsPerSecond);
    return std::chrono::duration<double, std::milli>(total).count();
}

void ReportScans(const fs::path& root)
{
    const double wire = WireFloorMs();
    // The number of probes follows the rate table: 32 IDs at three rates make the 96 in the
    // printed text. The loop in WireFloorMs runs over the same table, so count and floor change
    // together.
    const int probes = kIds * static_cast<int>(servo::kRateTable.size());
    std::printf("Median of %d runs of `torvane scan` (32 IDs x 3 rates, servos 3 @ 115200, 17 @ 625000, "
                "30 @ 1250000) against `torvane-sim --latency MS`, start-up included. The wire-time floor of the "
                "same %d probes is %.1f ms; a probe cannot end before its echo is delivered, so waiting for each "
                "echo the floor is %d x the latency + %.1f ms. Probes sent without waiting for each echo's "
                "delivery (pipelined) would have a floor of one latency + %.1f ms.\n\n",
                kRuns, probes, wire, probes, wire, wire);
    std::printf("| adapter latency | `torvane scan` | servos found (fewest of the runs) | floor, each echo awaited | "
                "floor, pipelined | goal |\n|---|---|---|---|---|---|\n");
    for (const int latency : kLatencies) {
        // A directory for each latency, so the COM9 that the scan looks up is the one served by
        // this round's simulator.
        const fs::path directory = root / ("latency" + std::to_string(latency));
        const bench::SimProcess line(directory, {"--id", "3", "--rate", "115200", "--servo", "17:625000", "--servo",
                                                 "30:1250000", "--latency", std::to_string(latency)});
        std::vector<double> times;
        // Starts at the three servos on the line and only goes down: runs that print 3, 2 and 3
        // lines leave 2. One poor run therefore shows in the row, and extra lines cannot lift the
        // figure above 3.
        std::size_t found = 3;
        for (int run = 0; run < kRuns; ++run) {
            const bench::Ran ran = bench::RunTorvane({"scan", "--dir", directory.string(), "--port", "COM9"});
            times.push_back(ran.wallMs);
            found = std::min(found, static_cast<std::size_t>(std::count(ran.out.begin(), ran.out.end(), '\n')));
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        // Finding all three servos in all runs is required at each latency; the 2500 ms limit
        // counts for the 16 ms row alone.
        const bool met = found == 3 && (latency != 16 || median < 2500);
        // At 16 ms the awaited floor is 96 x 16 = 1536 ms plus the wire time, the pipelined one 16
        // ms plus the same wire time.
        std::printf("| %d ms | %.0f ms | %zu of 3 | %.0f ms | %.0f ms | %s%s |\n", latency, median, found,
                    probes * latency + wire, latency + wire, met ? "met" : "**not met**",
                    latency == 16 ? " (all found, < 2500 ms)" : " (all found)");
    }
    std::printf("\n");
}

}  // namespace

int main() { return torvane::bench::RunWithTemporaryDirectory("adapter bench", ReportScans); }
