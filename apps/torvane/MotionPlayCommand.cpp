// torvane motion play FILE: every servo found and every target checked
// against its limiters first, then the motion played at a steady tick
// (torvane::Line::Play); Ctrl+C stops within a tick, the servos holding. A
// motion by joint names is played on the robot of --robot, every line on one
// schedule (torvane::Robot::Play).
#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>
#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Interruption.h"
#include "ProgressBar.h"
#include "Registry.h"
#include "ServoText.h"
#include "RobotText.h"
#include "torvane/JointMotion.hpp"
#include "torvane/Motion.hpp"

namespace torvane::cli {
namespace {

// Plays a motion file on a line or on a robot, then reports how the play went. Define binds the
// command's options to one shared PlayArguments, and Run picks the path by the kind of motion
// found in the file: servo IDs stay in Run, joint names go to PlayOnRobot. Both paths load the
// motion, refuse one without frames, build their PlayOptions through OptionsOf and block in Play
// until it returns. The outcome is then sorted in a fixed order: a dry run prints its poses, a
// stopped play is thrown as StoppedBySignal, and a play that ended by itself is reported.
struct PlayArguments {
    std::string file;
    int hz = 50;
    double tempo = 1.0;
    // 0 repeats the motion until Ctrl+C. Only the value 1 leaves the loop number out of the
    // progress text.
    int loops = 1;
    bool freeAtEnd = false;
    bool dryRun = false;
    std::string robot;  // the robot file of a motion by joint names
};

// Rounds to the millisecond: 1234567890 ns gives "1.235 s".
std::string Seconds(std::chrono::nanoseconds time)
{
    // Even the largest count of 64-bit nanoseconds has ten digits of seconds, so sign, decimals
    // and unit fit in well under 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(time).count());
    return text;
}

// Meant to follow a Play with dryRun set, whose return is what the closing line rests on. Poses
// and frames are read with one index, so pose N has to belong to frame N. The durations are those
// of the file: --tempo does not change them here.
void PrintDryRun(const torvane::Motion& motion, Output& output)
{
    const std::vector<std::map<int, int>> poses = motion.Poses();
    for (std::size_t index = 0; index < poses.size(); ++index) {
        const long long durationMs = motion.frames()[index].duration.count();
        output.Result({{"frame", index + 1}, {"duration_ms", durationMs}, {"targets", ServoValuesJson(poses[index])}},
                      motion.FrameName(index) + ", " + std::to_string(durationMs) +
                              " ms: " + ServoValuesText(poses[index]));
    }
    output.TextOnly("dry run: every servo answered and every target is within its limiters; nothing was sent");
}

// An empty map gives 0, which MissesText takes as nothing to tell.
long Total(const std::map<int, long>& counts)
{
    long total = 0;
    for (const auto& [id, count] : counts)
        total += count;
    return total;
}

// "; 3 answers missed (servo 4: 2, servo 5: 1), each resent"; nothing when none was.
std::string MissesText(const std::map<int, long>& misses)
{
    const long total = Total(misses);
    if (total == 0)
        return "";
    // Grows as "servo 4: 2, servo 5: 1"; the separator is put before an entry only when one is
    // already there.
    std::string each;
    for (const auto& [id, count] : misses)
        each += (each.empty() ? "" : ", ") + ("servo " + std::to_string(id) + ": " + std::to_string(count));
    return "; " + std::to_string(total) + (total == 1 ? " answer" : " answers") + " missed (" + each + "), each resent";
}

// Durations are turned into milliseconds held as double, so parts of a millisecond survive: a mean
// tick of 12500000 ns is written as 12.5.
Json ReportJson(const torvane::PlayReport& report)
{
    using Milliseconds = std::chrono::duration<double, std::milli>;
    // JSON keys are strings, so the IDs are converted one by one. Starting from an explicit object
    // keeps a play without misses at {} rather than null.
    Json misses = Json::object();
    for (const auto& [id, count] : report.misses)
        misses[std::to_string(id)] = count;
    return {{"played", true},
            {"ticks", report.ticks},
            {"overruns", report.overruns},
            {"skipped", report.skipped},
            {"misses", Total(report.misses)},
            {"misses_by_servo", misses},
            {"elapsed_ms", Milliseconds(report.elapsed).count()},
            {"planned_ms", Milliseconds(report.planned).count()},
            {"mean_tick_ms", Milliseconds(report.meanTick).count()}};
}

// The ticks a second this line holds for the motion's servos, by what its
// own ticks took (1..1000, what --hz takes).
int HoldableHz(const torvane::PlayReport& report)
{
    using Seconds = std::chrono::duration<double>;
    // Without a measured tick there is nothing to divide by, so the top of the range stands in;
    // the division below needs a mean above zero.
    if (report.meanTick <= std::chrono::nanoseconds(0))
        return 1000;
    // The cast drops the fraction, so the rate is never rounded up past what the ticks allow: 7 ms
    // gives 142.86 and so 142. A mean of 2 s gives 0, raised to 1, and 0.4 ms gives 2500, lowered
    // to 1000.
    return std::clamp(static_cast<int>(1.0 / Seconds(report.meanTick).count()), 1, 1000);
}

// Overruns, and which --hz this line can hold: ticks that take longer than
// their period overrun one after the other; when they fit, the late ones
// were held up one by one.
void WarnOfOverruns(const torvane::PlayReport& report, int hz)
{
    if (report.overruns == 0)
        return;
    char took[32];
    std::snprintf(took, sizeof took, "%.1f ms", std::chrono::duration<double, std::milli>(report.meanTick).count());
    // Decides which of the two warnings is given. With --hz 100, a mean tick of 12.5 ms gives 80,
    // below what was asked, so the line is called too slow; a mean of 8 ms gives 125, so the late
    // ticks are put down to single delays.
    const int holdable = HoldableHz(report);
    const std::string overran = std::to_string(report.overruns) + " of " + std::to_string(report.ticks) +
                                " ticks overran their period (" + std::to_string(report.skipped) +
                                " skipped to keep time): ";
    if (holdable < hz)
        Warn(overran + "this line cannot carry --hz " + std::to_string(hz) + " for these servos; its ticks took " +
             took + " each on average, so it can hold --hz " + std::to_string(holdable));
    else
        Warn(overran + "its ticks took " + took + " each on average, so this line can hold --hz " +
             std::to_string(holdable) +
             " for these servos: the late ticks were single ones (a missed answer, a "
             "busy machine?)");
}

// The play's options, its frames shown on `progress` as they start; a motion
// by servo IDs or by joint names alike.
template <typename Frames>
torvane::PlayOptions OptionsOf(const PlayArguments& arguments, const Frames& motion, ProgressBar& progress)
{
    // The frameStarted callback holds references to the arguments, the motion and the progress
    // bar, so all three must outlive the Play that uses these options; both callers keep them as
    // locals or parameters until Play has returned. The stop callback holds nothing and asks
    // Interrupted() afresh at each call.
    return {.hz = arguments.hz,
            .tempo = arguments.tempo,
            .loops = arguments.loops,
            .freeAtEnd = arguments.freeAtEnd,
            .dryRun = arguments.dryRun,
            .stop = [] { return Interrupted(); },
            .frameStarted =
                    [&arguments, &motion, &progress](std::size_t frame, int loop, std::chrono::nanoseconds since) {
                        // Loops are counted from 0 here, so the second pass is shown as ", loop
                        // 2".
                        const std::string loopText = arguments.loops == 1 ? "" : ", loop " + std::to_string(loop + 1);
                        // Progress is measured within one pass of the motion, so with several
                        // loops it starts again at frame 1 on each pass.
                        progress.Update(frame + 1, motion.frames().size(),
                                        motion.FrameName(frame) + " at " + Seconds(since) + loopText);
                    }};
}

// The counterpart for joint names. A map keyed by strings turns into a JSON object as it is, so
// the poses need no conversion like the one ServoValuesJson does for integer IDs.
void PrintDryRun(const torvane::JointMotion& motion, Output& output)
{
    const std::vector<torvane::JointAngles> poses = motion.Poses();
    for (std::size_t index = 0; index < poses.size(); ++index) {
        const long long durationMs = motion.frames()[index].duration.count();
        std::string text;
        for (const auto& [joint, degrees] : poses[index])
            text += (text.empty() ? "" : " ") + joint + "=" + DegreesText(degrees);
        output.Result({{"frame", index + 1}, {"duration_ms", durationMs}, {"targets_deg", poses[index]}},
                      motion.FrameName(index) + ", " + std::to_string(durationMs) + " ms: " + text);
    }
    output.TextOnly("dry run: every joint's servo answered and every target is within its joint's range; nothing "
                    "was sent");
}

// Ticks, overruns and skipped ticks are kept apart for each line and not summed, while misses are
// given by joint over the whole robot.
Json ReportJson(const torvane::RobotPlayReport& report)
{
    using Milliseconds = std::chrono::duration<double, std::milli>;
    Json lines = Json::array();
    for (const torvane::LinePlayReport& line : report.lines)
        lines.push_back(
                {{"line", line.line}, {"ticks", line.ticks}, {"overruns", line.overruns}, {"skipped", line.skipped}});
    return {{"played", true},
            {"lines", lines},
            {"misses_by_joint", report.misses},
            {"last_sent_deg", report.lastSent},
            {"elapsed_ms", Milliseconds(report.elapsed).count()},
            {"planned_ms", Milliseconds(report.planned).count()}};
}

// "; 2 answers missed (left_knee: 2), each resent"; nothing when none was.
std::string MissesText(const std::map<std::string, long>& misses)
{
    long total = 0;
    std::string each;
    for (const auto& [joint, count] : misses) {
        total += count;
        // A joint with a count of 0 is left out of the list: {left_knee: 2, right_knee: 0} names
        // left_knee alone.
        if (count > 0)
            each += (each.empty() ? "" : ", ") + joint + ": " + std::to_string(count);
    }
    if (total == 0)
        return "";
    return "; " + std::to_string(total) + (total == 1 ? " answer" : " answers") + " missed (" + each + "), each resent";
}

// Returns kDone for a finished play or a dry run; refusals and a stop leave as exceptions. The
// checks that need only the file and the options come before OpenRobot, so a wrong command line
// fails before the robot is opened.
int PlayOnRobot(const PlayArguments& arguments, Context& context)
{
    // Loaded before --robot is checked, because the refusal names the robot the motion was made
    // for.
    const torvane::JointMotion motion = torvane::JointMotion::Load(arguments.file);
    if (arguments.robot.empty())
        FailUsage(arguments.file + " is a motion by joint names for the robot \"" + motion.robot() +
                  "\": give its robot file with --robot ROBOT.yaml; nothing was sent");
    if (motion.frames().empty())
        FailUsage(arguments.file + ": the motion has no frames");
    torvane::Robot& robot = context.OpenRobot(arguments.robot);
    ProgressBar progress;
    // Its progress is shown from the first line's thread while this one waits in Play.
    const torvane::PlayOptions options = OptionsOf(arguments, motion, progress);
    const torvane::RobotPlayReport report = robot.Play(motion, options);
    // Comes before any branch below, so the progress display is suspended before results, warnings
    // or the stop message are written.
    progress.Suspend();
    if (arguments.dryRun) {
        PrintDryRun(motion, context.output());
        return kDone;
    }
    // Thrown before the report is built, so an interrupted play never yields a result with
    // "played": true.
    if (report.stopped)
        throw StoppedBySignal("stopped by a signal during " + motion.FrameName(report.frame) +
                              ": the joints hold their last targets (none was let go)");
    std::string lines;
    for (const torvane::LinePlayReport& line : report.lines) {
        lines += "; line " + line.line + ": " + std::to_string(line.ticks) + " ticks, " +
                 std::to_string(line.overruns) + " overruns";
        // Warned line by line, since one line may fall behind while the others keep time. The
        // lines' part of the final text is gathered in the same pass.
        if (line.overruns > 0)
            Warn("line " + line.line + ": " + std::to_string(line.overruns) + " of " + std::to_string(line.ticks) +
                 " ticks overran their period (" + std::to_string(line.skipped) +
                 " skipped to keep time): try a lower --hz");
    }
    context.output().Result(ReportJson(report),
                            "played " + arguments.file + " on " + robot.name() + " in " + Seconds(report.elapsed) +
                                    " (its durations: " + Seconds(report.planned) + ")" + lines +
                                    MissesText(report.misses) + (arguments.freeAtEnd ? "; the joints are free" : ""));
    return kDone;
}

int Run(const PlayArguments& arguments, Context& context)
{
    // The kind comes from the file, not from the options; the checks below then refuse robot
    // options that do not fit a motion by servo IDs.
    if (torvane::MotionKindOf(arguments.file) == torvane::MotionKind::ByJointNames)
        return PlayOnRobot(arguments, context);
    if (!arguments.robot.empty())
        FailUsage(arguments.file + " is a motion by servo IDs: play it on a line with --port, without --robot");
    if (!context.common().linePorts.empty())
        FailUsage("--line puts a robot's line on a port: a motion by servo IDs plays on --port");
    const torvane::Motion motion = torvane::Motion::Load(arguments.file);
    if (motion.frames().empty())
        FailUsage(arguments.file + ": the motion has no frames");
    ProgressBar progress;
    const torvane::PlayOptions options = OptionsOf(arguments, motion, progress);
    // Blocks for the whole motion, or just for the checks in a dry run. The line is opened only
    // here, after the file has been loaded and found to have frames.
    const torvane::PlayReport report = context.OpenLine().Play(motion, options);
    progress.Suspend();
    if (arguments.dryRun) {
        PrintDryRun(motion, context.output());
        return kDone;
    }
    if (report.stopped)
        throw StoppedBySignal("stopped by a signal during " + motion.FrameName(report.frame) +
                              ": the servos hold their last targets (none was let go)");
    // Judged against the --hz that was asked for, and written ahead of the result.
    WarnOfOverruns(report, arguments.hz);
    context.output().Result(ReportJson(report),
                            "played " + arguments.file + " in " + Seconds(report.elapsed) + " (its durations: " +
                                    Seconds(report.planned) + "); " + std::to_string(report.ticks) + " ticks, " +
                                    std::to_string(report.overruns) + " overruns" + MissesText(report.misses) +
                                    (arguments.freeAtEnd ? "; the servos are free" : ""));
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // CLI11 keeps references to these fields and fills them when the command line is parsed, after
    // Define has returned. The shared pointer, captured by the returned runner, keeps them alive
    // until then and through the run.
    auto arguments = std::make_shared<PlayArguments>();
    command.add_option("FILE", arguments->file, "the motion file (JSON)")->required();
    command.add_option("--hz", arguments->hz, "ticks a second, 1..1000 (default 50)")->check(CLI::Range(1, 1000));
    command.add_option("--tempo", arguments->tempo,
                       "play F times as fast: 2 halves every duration (0.01..100, default 1)")
            ->check(CLI::Range(0.01, 100.0));
    command.add_option("--loop", arguments->loops, "play it N times, 0 for until Ctrl+C (default 1)")
            ->check(CLI::Range(0, INT_MAX));
    command.add_flag("--free-at-end", arguments->freeAtEnd, "let the servos go once the motion has ended");
    command.add_flag("--dry-run", arguments->dryRun, "run every check and print the targets; send no target");
    command.add_option("--robot", arguments->robot,
                       "ROBOT.yaml: the robot file to play a motion by joint names on (its lines, not --port)");
    AddLinePortsOption(command, common);
    AddLineOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

// Constructed during static initialisation; nothing else in this file refers to it, and Define is
// reached only through the pointer stored here.
const Registration kRegistered{{
        .name = "play",
        .family = "motion",
        .summary = "play a motion file on its servos",
        .description = "play a motion file: every servo found and every target checked against its limiters first, "
                       "then the first frame at once and each later one interpolated at a steady tick; Ctrl+C stops "
                       "at once, the servos holding their last targets (never let go). A motion by joint names is "
                       "played on the robot of --robot, every line on one schedule; one line failing stops all",
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
