/*
 * Plays a resolved motion on all its lines at once and merges the results into one report keyed by
 * joint name. The lines share a start time and a failure flag, so a servo failure on one makes the
 * others stop. Once all have ended, their reports are merged in line order. Joints are freed in a
 * second pass, and only if every line played to its end and the caller asked for it.
 */
#include "robot/RobotPlayer.h"

#include <algorithm>
#include <atomic>

#include "EachLine.h"
#include "FreeJoints.h"
#include "JointLimiters.h"
#include "servo/motion/MotionLine.h"
#include "servo/motion/TargetMemory.h"
#include "servo/session/FailureWords.h"

namespace torvane::robot {
namespace {

// Time 0 lies this far ahead of the call, so every line's thread is waiting
// for it when it comes and the first frame leaves every line together.
constexpr auto kStartLead = std::chrono::milliseconds(5);

// One slot per line, written only by that line's call and read after OnEachLine has returned.
// freeFailure is filled in the second pass.
struct LineRun {
    motion::PlayReport report;
    std::optional<JointFailure> freeFailure;
};

}  // namespace

RobotPlayReport PlayRobotMotion(const RobotMotion& played, RobotLines& lines, const motion::PlayOptions& options,
                                const motion::StopAsked& stop, const RobotPlayListener& listener)
{
    const std::size_t count = played.lines.size();
    std::vector<LineRun> runs(count);
    std::atomic<bool> failed{false};
    std::atomic<int> firstFailed{-1};
    motion::PlayOptions common = options;
    // Freeing is held back from the single lines: otherwise one that ends early would free its
    // joints while another still plays. The caller's wish is read from options after the merge.
    common.freeAtEnd = false;
    common.origin = servo::Clock::now() + kStartLead;
    OnEachLine(count, [&](std::size_t i) {
        const OpenRobotLine& line = *lines.Named(played.lines[i].line);
        motion::HeldLineOutput held(line.opened->Session(), line.bitRate);
        motion::RememberingOutput output(held, *line.targets);
        motion::SteadyPlayClock clock;
        motion::PlayListener heard;
        // Every line plays every frame, so only the first one reports frame starts; otherwise the
        // listener would hear each frame once per line.
        if (i == 0)
            heard.frameStarted = listener.frameStarted;
        // Wrapped only if the caller gave a listener, as calling an empty std::function throws.
        // Ticks come from every line's thread, so the listener must bear calls from several at
        // once.
        if (listener.tickStarted)
            heard.tickStarted = [&](const motion::TickStart& tick) { listener.tickStarted(line.name, tick); };
        const motion::StopAsked lineStop = [&] { return failed.load() || (stop && stop()); };
        runs[i].report = motion::PlayMotion(played.lines[i].motion, output, clock, common, lineStop, heard);
        if (runs[i].report.end == motion::PlayEnd::ServoFailed) {
            int none = -1;
            firstFailed.compare_exchange_strong(none, static_cast<int>(i));
            failed.store(true);
        }
    });

    RobotPlayReport report;
    for (std::size_t i = 0; i < count; ++i) {
        const LineMotion& line = played.lines[i];
        const motion::PlayReport& run = runs[i].report;
        report.lines.push_back({line.line, run.end, run.ticks, run.overruns, run.skipped});
        // An ID has meaning only within its line, so the merged maps use joint names instead.
        for (const auto& [id, misses] : run.misses)
            report.misses[line.joints.at(id)] = misses;
        for (const auto& [id, target] : run.lastSent)
            report.lastSent[line.joints.at(id)] = target;
        // The lines run side by side, so the longest counts, not the sum: 2.0 s and 2.1 s give 2.1
        // s.
        report.elapsed = std::max(report.elapsed, run.elapsed);
        report.planned = std::max(report.planned, run.planned);
    }
    // Looked at before Done or Stopped, because the other lines may have ended only through the
    // failed flag.
    if (const int i = firstFailed.load(); i >= 0) {
        const LineMotion& line = played.lines[static_cast<std::size_t>(i)];
        const motion::PlayReport& run = runs[static_cast<std::size_t>(i)].report;
        const OpenRobotLine& open = *lines.Named(line.line);
        report.end = RobotPlayEnd::LineFailed;
        report.failure = PlayFailure{FailureOn(open, line.joints.at(run.failedId), run.status, run.systemError),
                                     run.frame, session::IsPortFailure(run.status)};
        return report;
    }
    const bool done = std::all_of(runs.begin(), runs.end(),
                                  [](const LineRun& run) { return run.report.end == motion::PlayEnd::Done; });
    report.end = done ? RobotPlayEnd::Done : RobotPlayEnd::Stopped;
    if (!done || !options.freeAtEnd)
        return report;
    OnEachLine(count, [&](std::size_t i) {
        servo::SilenceWatch silence;
        runs[i].freeFailure = FreeJoints(*lines.Named(played.lines[i].line), played.lines[i].joints, silence).failure;
    });
    for (const LineRun& run : runs)
        if (run.freeFailure) {
            report.end = RobotPlayEnd::LineFailed;
            // Freeing follows the last frame, so that index is reported. A motion from
            // ResolveJointMotion has at least one frame, which keeps the subtraction from
            // wrapping.
            report.failure = PlayFailure{*run.freeFailure, played.source.frames.size() - 1,
                                         session::IsPortFailure(run.freeFailure->status)};
            break;
        }
    return report;
}

}  // namespace torvane::robot
