// Eight servos at 1250000 bit/s played a motion by the player over the
// servo core's POSIX port, the virtual servo (its wire model on) in a process
// of its own: with no adapter latency, and with a 16 ms one. Prints figures
// and ratios; asserts nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SimProcess.h"
#include "TemporaryDirectory.h"
#include "servo/PosixPort.h"
#include "servo/motion/MotionLine.h"

namespace {

using namespace torvane;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kRate = 1250000;
constexpr int kServos = 8;

// A first pose, then a sweep out and back, each `sweepMs` long, `sweeps` times.
motion::Motion Sweeps(int sweeps, int sweepMs)
{
    // The end poses differ by ID, so the servos travel different distances: servo 1 moves between
    // 6050 and 8950, servo 8 between 6400 and 8600. Low stays below high for all eight IDs.
    motion::Motion motion;
    motion.rate = kRate;
    motion::ServoValues low;
    motion::ServoValues high;
    for (int id = 1; id <= kServos; ++id) {
        low[id] = 6000 + 50 * id;
        high[id] = 9000 - 50 * id;
    }
    motion.frames.push_back({"start", 100, low, {}, {}, motion::Ease::Linear});
    // The start pose is low, so even sweeps must go to high and odd ones back; otherwise the first
    // sweep would move nothing. Thirty sweeps of 1000 ms and the 100 ms start add up to 30100 ms.
    for (int sweep = 0; sweep < sweeps; ++sweep)
        motion.frames.push_back({"", sweepMs, sweep % 2 == 0 ? high : low, {}, {}, motion::Ease::Smooth});
    return motion;
}

struct Run {
    motion::PlayReport report;
    std::vector<double> latenessMs;  // of each tick's first command, after the first frame's
};

// Plays the motion once and gathers how late its ticks started. The listener writes into the local
// `run` by reference, so it must not be called after this function returns.
Run Play(session::ServoSession& session, const motion::Motion& motion, int hz)
{
    Run run;
    motion::PlayListener listener;
    listener.tickStarted = [&run](const motion::TickStart& tick) {
        // Ticks of frame 0, the move to the start pose, are left out so that they do not colour
        // the sweep figures.
        if (tick.frame != 0)
            run.latenessMs.push_back(Milliseconds(tick.started - tick.scheduled).count());
    };
    motion::HeldLineOutput output(session, motion.rate);
    motion::SteadyPlayClock clock;
    motion::PlayOptions options;
    options.hz = hz;
    run.report = motion::PlayMotion(motion, output, clock, options, {}, listener);
    // At() picks by index and Row() takes the last element as the worst, so both rely on this
    // order.
    std::sort(run.latenessMs.begin(), run.latenessMs.end());
    return run;
}

double At(const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size())))];
}

// The time of one tick (8 position exchanges), median of `ticks` back to back.
double TickMs(session::ServoSession& session, int ticks)
{
    motion::HeldLineOutput output(session, kRate);
    std::vector<double> times;
    for (int tick = 0; tick < ticks; ++tick) {
        const auto start = servo::Clock::now();
        // The same target goes to all servos, since the time of the exchanges matters here and not
        // the movement. Results are not looked at; the caller has checked the servos before.
        for (int id = 1; id <= kServos; ++id)
            output.SendTarget(id, 7500);
        times.push_back(Milliseconds(servo::Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return At(times, 0.5);
}

void Row(const char* what, const Run& run, int hz)
{
    const auto& report = run.report;
    const double total = Milliseconds(report.elapsed).count();
    const double planned = Milliseconds(report.planned).count();
    // The length of a tick, to express the overrun in ticks: at 50 Hz it is 20 ms, so a play
    // ending 5 ms late shows 0.25 ticks.
    const double period = 1000.0 / hz;
    // The end text is built from temporary strings. They live until the whole printf statement is
    // done, so its c_str() pointer may be used here but not kept for later.
    std::printf("| %s | %d Hz | %ld | %ld (%ld skipped) | %.2f ms | %.2f ms | %.2f ms | %.0f ms / %.0f ms (+%.1f ms, "
                "%.2f ticks) | %s |\n",
                what, hz, report.ticks, report.overruns, report.skipped, At(run.latenessMs, 0.5),
                At(run.latenessMs, 0.99), run.latenessMs.empty() ? 0 : run.latenessMs.back(), total, planned,
                total - planned, (total - planned) / period,
                report.end == motion::PlayEnd::Done
                        ? "done"
                        : ("servo " + std::to_string(report.failedId) + ": " + servo::Describe(report.status)).c_str());
    // The next play can take half a minute, so a finished row is pushed out at once.
    std::fflush(stdout);
}

void Report(const std::filesystem::path& directory, int latencyMs, int seconds)
{
    std::vector<std::string> options{"--id", "1", "--rate", std::to_string(kRate)};
    // Servo 1 comes from --id and --rate above; the others are added as pairs such as "2:1250000".
    for (int id = 2; id <= kServos; ++id)
        options.insert(options.end(), {"--servo", std::to_string(id) + ":" + std::to_string(kRate)});
    if (latencyMs > 0)
        options.insert(options.end(), {"--latency", std::to_string(latencyMs)});
    // Declared before the port and the session, so it is destroyed after them and the line has its
    // servos for as long as either exists.
    const bench::SimProcess sim(directory, options);
    servo::PosixPort port;
    if (const auto opened = port.Open("COM9", kRate, directory); !opened.ok())
        throw std::runtime_error(opened.message);
    // A fixed wait, so a loaded machine's late wake-up is a late tick, not a lost servo.
    session::ServoSession session(port, servo::LineRules::Fast(std::chrono::milliseconds(100)));
    // One sweep already holds both poses and all eight IDs of the longer plays. A servo that fails
    // here ends the benchmark before anything is timed.
    if (!motion::CheckMotionOnLine(session, Sweeps(1, 1000)).ok())
        throw std::runtime_error("the 8 servos did not all answer");

    // Fewer ticks with latency keep the run short: if each of the eight exchanges waits 16 ms
    // once, a tick takes 128 ms, so 20 ticks last about 2.6 s where 500 would last 64 s.
    const double tick = TickMs(session, latencyMs > 0 ? 20 : 500);
    std::printf("\n### %d servos at %d bit/s, adapter latency %d ms\n\n", kServos, kRate, latencyMs);
    std::printf("One tick (8 position exchanges, 3 characters out and 3 back each) takes %.2f ms (median): "
                "%.0f ticks a second at most.\n\n",
                tick, 1000.0 / tick);
    std::printf("| run | rate | ticks | overruns | lateness median | p99 | worst | total / durations | end |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    // A sweep lasts 1000 ms, so seconds and sweeps are the same number. At least one is played,
    // even for zero or a negative argument.
    const int sweeps = std::max(1, seconds);
    for (const int hz : {50, 100}) {
        const Run run = Play(session, Sweeps(sweeps, 1000), hz);
        Row((std::to_string(sweeps) + " s of sweeps").c_str(), run, hz);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The seconds of each play; 30 by default.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    return bench::RunWithTemporaryDirectory("motion bench", [seconds](const std::filesystem::path& directory) {
        double load[3] = {};
        ::getloadavg(load, 3);
        std::printf("## Motions on several servos (`bench/motion`)\n\n");
        std::printf("Load average %.2f %.2f %.2f at the start.\n\n", load[0], load[1], load[2]);
        std::printf("A motion of a first pose and %d smooth sweeps of 1 s played by the player, its line held, "
                    "to 8 virtual servos with the wire model on. Lateness: when each tick's first command started "
                    "against its scheduled time. Goals: 8 servos at 100 Hz; p99 lateness under 2 ms at 50 Hz; "
                    "the total within one tick of the durations' sum.\n",
                    seconds);
        Report(directory, 0, seconds);
        // Can reuse the directory, because the simulator object of the first report is destroyed
        // when that call returns.
        Report(directory, 16, seconds);
    });
}
