// What a C++ program pays for a call through the public API beyond the
// session doing the same exchange, timed in one run on the same
// pseudo-terminal, in alternating rounds so a busy machine slows both alike.
// The virtual servo (torvane-sim) runs in a process of its own, so CPU times
// count the host's side only. Prints Markdown; never fails on time.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Samples.h"
#include "SimProcess.h"
#include "TemporaryDirectory.h"
#include "servo/PosixPort.h"
#include "servo/session/ServoSession.h"
#include "torvane/torvane.hpp"

namespace {

using namespace torvane;

constexpr int kRate = 1250000;
constexpr int kServoId = 1;
constexpr int kRounds = 10;
constexpr int kRunsPerRound = 100;

struct Call {
    const char* name;
    std::function<bool(session::ServoSession&)> core;
    std::function<bool(torvane::Servo&)> api;
};

// A call through the API reports a failure by throwing.
bool Succeeds(const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (const torvane::Error&) {
        return false;
    }
}

std::vector<Call> Calls()
{
    const session::ServoAddress address{kServoId, kRate};
    return {
            {"free request: `servo.Free()` (3 + 3 bytes)",
             [address](session::ServoSession& session) { return session.Free(address).ok(); },
             [](torvane::Servo& servo) { return Succeeds([&] { servo.Free(); }); }},
            {"block read: `servo.Get()`, every parameter (2 + 60 bytes)",
             [address](session::ServoSession& session) { return session.ReadBlock(address).ok(); },
             [](torvane::Servo& servo) { return Succeeds([&] { servo.Get(); }); }},
    };
}

std::map<int, int> PoseOf(int frame)
{
    std::map<int, int> pose;
    for (int id = 1; id <= 8; ++id)
        pose[id] = 6000 + (frame * 37 + id * 101) % 3000;  // within every servo's limiters
    return pose;
}

void Report(const std::filesystem::path& directory)
{
    const bench::SimProcess sim(directory,
                                {"--id", std::to_string(kServoId), "--rate", std::to_string(kRate), "--no-wire-delay"});
    std::printf("### Calls at %d bit/s, virtual servo answering at once\n\n", kRate);
    std::printf("Medians of %d calls each, taken in %d alternating rounds; CPU is this process's CPU time per "
                "call. Both run the fast style with its derived waits, on a port each opens afresh every round. "
                "Overhead is the API's median minus the core's.\n\n",
                kRounds * kRunsPerRound, kRounds);
    std::printf("| call | core: time | API: time | overhead per call | API / core | core: CPU | API: CPU | "
                "CPU overhead per call |\n|---|---|---|---|---|---|---|---|\n");
    for (const Call& call : Calls()) {
        bench::Samples core, api;
        for (int round = 0; round < kRounds; ++round) {
            {
                servo::PosixPort port;
                if (const auto opened = port.Open("COM9", kRate, directory); !opened.ok())
                    throw std::runtime_error(opened.message);
                session::ServoSession session(port, servo::LineRules::Fast());
                core.Run(kRunsPerRound, [&] { return call.core(session); });
            }
            torvane::Line line("COM9", {.portMapDirectory = directory});
            torvane::Servo servo = line.ServoAt(kServoId, kRate);
            api.Run(kRunsPerRound, [&] { return call.api(servo); });
        }
        std::printf("| %s%s | %.0f us | %.0f us | %.1f us | %.2f | %.1f us | %.1f us | %.1f us |\n", call.name,
                    bench::FailureNote("core", core, "API", api).c_str(), core.Median(), api.Median(),
                    api.Median() - core.Median(), api.Median() / core.Median(), core.CpuPerRun(), api.CpuPerRun(),
                    api.CpuPerRun() - core.CpuPerRun());
        std::fflush(stdout);
    }
}

// A motion of `frames` frames of 8 servos, built frame by frame.
torvane::Motion MotionOf(int frames)
{
    torvane::Motion motion(kRate);
    for (int frame = 0; frame < frames; ++frame)
        motion.AddFrame({.duration = std::chrono::milliseconds(20), .positions = PoseOf(frame)});
    return motion;
}

// Adding one more frame costs that frame, however many the motion holds:
// the medians of one frame added to motions of a few and of many frames.
void ReportFrameAdding()
{
    constexpr int kFew = 10;
    constexpr int kMany = 4000;
    constexpr int kAdded = 200;
    std::printf("\n### Building a motion: `motion.AddFrame()`\n\n");
    std::printf("Median of %d frames of 8 servos added one by one to a motion already holding the frames given. "
                "A frame is checked against the first frame's servos only, so the time per frame does not grow "
                "with the motion.\n\n",
                kAdded);
    std::printf("| frames in the motion | time per frame added | / with %d frames |\n|---|---|---|\n", kFew);
    double reference = 0;
    for (const int held : {kFew, kMany}) {
        torvane::Motion motion = MotionOf(held);
        bench::Samples samples;
        int frame = held;
        samples.Run(kAdded, [&] {
            motion.AddFrame({.duration = std::chrono::milliseconds(20), .positions = PoseOf(frame++)});
            return true;
        });
        if (held == kFew)
            reference = samples.Median();
        std::printf("| %d | %.2f us | %.2f |\n", held, samples.Median(), samples.Median() / reference);
        std::fflush(stdout);
    }
}

}  // namespace

int main()
{
    const int status = bench::RunWithTemporaryDirectory("API bench", Report);
    ReportFrameAdding();
    return status;
}
