// The control loop of a robot of two lines, 8 servos each at 1250000 bit/s,
// on virtual lines with their wire model on, without and with a 16 ms
// adapter latency: the ticks a second its Write and Read reach against the
// floor (two bare termios threads, each doing 8 exchanges a tick on its own
// line, measured in the same run on the same ptys), and how far apart the
// two lines' first commands of a tick reach the wire (the virtual lines'
// time stamps), beside the bare threads'. Prints figures and ratios;
// asserts nothing.
//
// The virtual lines run in this process (their trace time stamps the frames
// of both lines on one clock); each has a thread of its own.
#include <stdlib.h>
#include <sys/file.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BareTermios.h"
#include "TemporaryDirectory.h"
#include "robot/ControlLoop.h"
#include "sim/ServoLine.h"

namespace {

using namespace torvane;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kRate = 1250000;
constexpr int kServos = 8;
const char* const kLines[] = {"legs", "arms"};

std::string RobotText()
{
    std::string joints;
    std::string rest;
    for (const char* line : kLines)
        for (int id = 1; id <= kServos; ++id) {
            const std::string name = std::string(line) + "_" + std::to_string(id);
            joints += "  " + name + ": {line: " + line + ", id: " + std::to_string(id) + "}\n";
            rest += (rest.empty() ? "" : ", ") + name + ": 0";
        }
    return "torvane_robot: 1\nname: bench\nlines:\n  legs: {port: COM1, rate: 1250000}\n"
           "  arms: {port: COM2, rate: 1250000}\njoints:\n" +
           joints + "rest_deg: {" + rest + "}\n";
}

// When each line's servo 1 got a position command: the first of every tick.
class FirstCommands {
public:
    explicit FirstCommands(std::vector<std::unique_ptr<sim::ServoLine>>& lines) : times_(lines.size())
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            lines[i]->SetTraceListener([this, i](const sim::TraceEntry& entry) {
                if (entry.kind == sim::TraceKind::FrameIn && entry.meaning.rfind("position ID 1 ", 0) == 0) {
                    const std::lock_guard lock(guard_);
                    times_[i].push_back(entry.time);
                }
            });
    }

    void Clear()
    {
        const std::lock_guard lock(guard_);
        for (auto& line : times_)
            line.clear();
    }

    // Microseconds between the lines' first commands, tick by tick, sorted.
    std::vector<double> SkewUs()
    {
        const std::lock_guard lock(guard_);
        std::vector<double> skew;
        for (std::size_t k = 0; k < std::min(times_[0].size(), times_[1].size()); ++k)
            skew.push_back(std::abs(Micros(times_[0][k] - times_[1][k]).count()));
        std::sort(skew.begin(), skew.end());
        return skew;
    }

private:
    std::mutex guard_;
    std::vector<std::vector<Clock::time_point>> times_;
};

double At(const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size())))];
}

struct Run {
    double ticksPerSecond = 0;
    std::vector<double> skewUs;
    long failures = 0;  // exchanges that failed, or answers missed
    long late = 0;  // paced: ticks that ended after the next one's time
};

// Two threads, one per line, each sending its 8 position commands a tick,
// the ticks started together (a barrier).
Run BareTicks(const std::vector<std::unique_ptr<sim::ServoLine>>& lines, FirstCommands& first, int ticks)
{
    std::vector<int> fds;
    // Claimed as every port Torvane opens is (exclusive, and locked): the
    // virtual line then does the same work beside both, looking now and then
    // whether the claim was left by a program that ended.
    for (const auto& line : lines) {
        fds.push_back(bench::BareOpen(line->DevicePath(), kRate));
        ::ioctl(fds.back(), TIOCEXCL);
        ::flock(fds.back(), LOCK_EX | LOCK_NB);
    }
    first.Clear();
    std::barrier sync(static_cast<std::ptrdiff_t>(fds.size()));
    std::vector<long> failures(fds.size());
    const auto start = Clock::now();
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < fds.size(); ++i)
            threads.emplace_back([&, i] {
                for (int tick = 0; tick < ticks; ++tick) {
                    sync.arrive_and_wait();
                    for (int id = 1; id <= kServos; ++id) {
                        const std::uint8_t frame[] = {static_cast<std::uint8_t>(0x80 | id), 7500 >> 7, 7500 & 0x7F};
                        if (!bench::BareExchange(fds[i], std::string_view(reinterpret_cast<const char*>(frame), 3), 6))
                            ++failures[i];
                    }
                }
            });
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const int fd : fds) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    return {ticks / seconds, first.SkewUs(), failures[0] + failures[1]};
}

Run LoopTicks(robot::ControlLoop& loop, FirstCommands& first, int ticks, std::chrono::milliseconds period = {})
{
    robot::JointTargets targets;
    for (const robot::Joint& joint : loop.Of().joints)
        targets[joint.declared.name] = 0;
    first.Clear();
    Run run;
    const auto start = Clock::now();
    auto next = start;
    for (int tick = 0; tick < ticks; ++tick) {
        const robot::WriteReport write = loop.Write(targets);
        if (!write.ok())
            throw std::runtime_error("a write failed: " + write.refusal.value_or(write.failure->joint));
        run.failures += static_cast<long>(write.missed.size());
        if (loop.Read().size() != targets.size())
            throw std::runtime_error("a read lacks joints");
        if (period.count() > 0) {
            next += period;
            if (Clock::now() > next)
                ++run.late;
            std::this_thread::sleep_until(next);
        }
    }
    run.ticksPerSecond = ticks / std::chrono::duration<double>(Clock::now() - start).count();
    run.skewUs = first.SkewUs();
    return run;
}

void Report(const std::filesystem::path& directory, int latencyMs)
{
    std::vector<std::unique_ptr<sim::ServoLine>> sims;
    robot::PortOverrides ports;
    const std::filesystem::path portMap = directory / ("ports" + std::to_string(latencyMs));
    for (const char* line : kLines) {
        sim::LineOptions options;
        options.portMapDirectory = portMap;
        options.adapterLatency = std::chrono::milliseconds(latencyMs);
        options.servos.clear();
        for (int id = 1; id <= kServos; ++id) {
            sim::ServoConfig servo;
            servo.id = id;
            servo.rateCode = 0;
            options.servos.push_back(servo);
        }
        sims.push_back(std::make_unique<sim::ServoLine>(options));
        ports[line] = sims.back()->PortName();
    }
    FirstCommands first(sims);
    const int ticks = latencyMs > 0 ? 200 : 2000;
    const Run bare = BareTicks(sims, first, ticks);

    const std::filesystem::path file = directory / "bench.yaml";
    std::ofstream(file) << RobotText();
    robot::ControlLoop loop(robot::LoadRobot(file));
    // A fixed wait, so a loaded machine's late wake-up is a late tick, not a lost servo.
    const robot::ActivateReport activated = loop.Activate({.lines = {ports, portMap, std::chrono::milliseconds(100)}});
    if (!activated.ok())
        throw std::runtime_error("activation failed: " + activated.message);
    const Run ours = LoopTicks(loop, first, ticks);
    const Run paced = latencyMs > 0 ? Run{} : LoopTicks(loop, first, 500, std::chrono::milliseconds(10));
    loop.Deactivate();

    std::printf("\n### 2 lines x %d servos at %d bit/s, adapter latency %d ms\n\n", kServos, kRate, latencyMs);
    std::printf("| measure | control loop (Write + Read) | bare termios, two threads | ratio | goal |\n"
                "|---|---|---|---|---|\n");
    const double ratio = ours.ticksPerSecond / bare.ticksPerSecond;
    std::string goal = latencyMs > 0
                               ? (ratio >= 0.9 ? "met (>= 0.9 of the floor)" : "**not met** (>= 0.9 of the floor)")
                               : (ours.ticksPerSecond >= 100 ? "met (>= 100 Hz)" : "**not met** (>= 100 Hz)");
    std::printf("| ticks a second, %d ticks back to back | %.1f | %.1f | %.2f | %s |\n", ticks, ours.ticksPerSecond,
                bare.ticksPerSecond, ratio, goal.c_str());
    const double skewGap = At(ours.skewUs, 0.99) - At(bare.skewUs, 0.99);
    std::printf("| skew of the lines' first commands, median | %.0f us | %.0f us | - | - |\n", At(ours.skewUs, 0.5),
                At(bare.skewUs, 0.5));
    std::printf("| skew of the lines' first commands, p99 | %.0f us | %.0f us | +%.0f us | %s |\n",
                At(ours.skewUs, 0.99), At(bare.skewUs, 0.99), skewGap,
                skewGap <= 1000 ? "met (within 1 ms of bare)" : "**not met** (within 1 ms of bare)");
    if (latencyMs == 0)
        std::printf("| paced at 100 Hz, 500 ticks: rate reached, late ticks | %.1f Hz, %ld late | - | - | %s |\n",
                    paced.ticksPerSecond, paced.late,
                    paced.ticksPerSecond >= 99 ? "met (100 Hz on both lines)" : "**not met** (100 Hz)");
    std::printf("\nMissed answers: control loop %ld, bare %ld.\n", ours.failures + paced.failures, bare.failures);
    std::fflush(stdout);
}

}  // namespace

int main()
{
    return bench::RunWithTemporaryDirectory("robot bench", [](const std::filesystem::path& directory) {
        double load[3] = {};
        ::getloadavg(load, 3);
        std::printf("## A robot's control loop on two lines (`bench/robot`)\n\n");
        std::printf("Load average %.2f %.2f %.2f at the start, on %u cores (a shared machine: other work may run).\n\n",
                    load[0], load[1], load[2], std::thread::hardware_concurrency());
        std::printf("The control loop's Write (one position command per joint, the two lines in parallel on threads "
                    "of their own) and Read, against its floor: two bare termios threads, one per line, each doing "
                    "the same 8 exchanges a tick, the ticks started together by a barrier, on the same ptys in the "
                    "same run, each port claimed (exclusive and locked) as Torvane claims it. Skew: how far apart the "
                    "two lines' "
                    "first commands of a tick reached the virtual lines "
                    "(their time stamps, one clock). The virtual lines run in this process, wire model on; the loop's "
                    "lines wait a fixed 100 ms for an answer. Goals: "
                    "100 Hz on both lines at 0 ms; at 16 ms at least 0.9 of the floor's tick rate; the skew's p99 "
                    "within 1 ms of the bare threads'.\n");
        Report(directory, 0);
        Report(directory, 16);
    });
}
