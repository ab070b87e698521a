// torvane motion record, play and show: motion files of frames of poses.
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "Commands.h"
#include "Failure.h"
#include "GroupAccess.h"
#include "Interruption.h"
#include "LineAccess.h"
#include "ProgressBar.h"
#include "ServoText.h"
#include "files/PrintableText.h"
#include "servo/Frames.h"
#include "servo/Silence.h"
#include "servo/motion/MotionFile.h"
#include "servo/motion/MotionLine.h"
#include "servo/motion/Player.h"

namespace torvane::cli {
namespace {

using servo::motion::Motion;
using servo::motion::MotionError;
using servo::motion::ServoValues;
using servo::motion::ServoValuesText;

// A file that cannot be loaded counts as wrong usage (status 2), with the loader's own text as the
// message. Exceptions other than MotionError pass through.
Motion LoadOrFail(const std::string& path)
{
    try {
        return servo::motion::LoadMotion(path);
    } catch (const MotionError& error) {
        FailUsage(error.what());
    }
}

// JSON keys are strings, so servo 3 at 7500 becomes {"3": 7500}, the shape a motion file uses for
// its positions.
Json ValuesJson(const ServoValues& values)
{
    Json object = Json::object();
    for (const auto& [id, value] : values)
        object[std::to_string(id)] = value;
    return object;
}

// Rounds to milliseconds: 1234567890 ns gives "1.235 s". The longest time that 64 bits of
// nanoseconds can hold still fits the buffer.
std::string Seconds(std::chrono::nanoseconds time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(time).count());
    return text;
}

// A frame may only hold servos of the motion's first frame.
void CheckRecordedIdsOrFail(const Motion& motion, const std::vector<int>& ids, const std::string& path)
{
    // With no frames yet, the one being recorded becomes the first and itself sets which servos
    // the motion has.
    if (motion.frames.empty())
        return;
    const std::vector<int> servos = motion.ServoIds();
    for (const int id : ids)
        if (std::find(servos.begin(), servos.end(), id) == servos.end())
            FailUsage(path + ": servo " + std::to_string(id) + " is not in the motion's first frame (" +
                      ServoValuesText(motion.frames.front().positions) + "); nothing was sent");
}

}  // namespace

// Appends one frame, the pose in which the servos are let go, to a new or existing motion. The
// order matters: whatever can be refused from the arguments and the file is refused before the
// port is opened, and the file is tested for writing before FreeGroup, because freeing cannot be
// undone. The positions FreeGroup reports are the pose; there is no separate read.
int RunMotionRecord(const Invocation& invocation, Output& output)
{
    const std::string& path = *invocation.file;
    if (invocation.common.id)
        FailUsage("--id " + std::to_string(*invocation.common.id) + ": give the servos of the frame with --ids");
    const std::vector<int> ids = IdListOrFail("--ids", *invocation.ids);
    std::error_code error;
    // With the error code, a path that cannot be examined gives false instead of an exception; it
    // is then treated as a new file, and CheckSavable still tests it before the servos are let go.
    const bool exists = std::filesystem::exists(path, error);
    Motion motion = exists ? LoadOrFail(path) : Motion{};
    CheckRecordedIdsOrFail(motion, ids, path);
    // A motion has one rate for all its frames, so a different --rate is refused and not quietly
    // replaced.
    if (exists && invocation.common.rate && *invocation.common.rate != motion.rate)
        FailUsage(path + " is a motion at " + std::to_string(motion.rate) + " bit/s, not --rate " +
                  std::to_string(*invocation.common.rate));
    CommonOptions options = invocation.common;
    // The file's rate is used even when --rate was left out, so GroupRateOrFail works with the
    // rate the earlier frames have. For a new file, the rate it returns becomes the motion's.
    if (exists)
        options.rate = motion.rate;
    const auto line = OpenLineOrFail(options);
    motion.rate = GroupRateOrFail(*line, options, ids);
    // The last look at the signal before the servos are let go; from FreeGroup on, the frame is
    // carried through to the save.
    FailIfInterrupted();
    // Once let go, a pose taught by hand cannot be read again.
    try {
        servo::motion::CheckSavable(path);
    } catch (const MotionError& error) {
        FailUsage(servo::motion::NothingLetGo(error.what()));
    }
    const servo::motion::GroupMoveResult freed = servo::motion::FreeGroup(line->Session(), motion.rate, ids);
    CheckGroupOrFail(*line, motion.rate, freed);
    // The same range torvane move demands of a target: a position of 0, for instance, could not be
    // sent when the frame is played. One such servo drops the whole frame, though the servos are
    // free by now.
    for (const auto& [id, position] : freed.reported)
        if (position < 1 || position > servo::kLargestTarget)
            throw CommandFailure(kServoFailed, Naming(*line, {id, motion.rate}) + " reports position " +
                                                       std::to_string(position) +
                                                       ", which no target can be; nothing was recorded");
    // Only the name, the duration and the positions are recorded; the frame's other fields stay
    // empty, so it asks for no speed or stretch.
    motion.frames.push_back({invocation.frameName, invocation.durationMs, freed.reported, {}, {}, {}});
    try {
        servo::motion::SaveMotion(path, motion);
    } catch (const MotionError& error) {
        // The servos are free and the pose exists only in memory, so the message carries the
        // positions for the user to keep.
        FailUsage(servo::motion::PoseNotSaved(error.what(), freed.reported));
    }
    // Counted after the push, so it is the new frame's number as users count, from 1; FrameNaming
    // takes the index from 0. A third frame has number 3 and index 2.
    const std::size_t number = motion.frames.size();
    Json result = {{"file", path}, {"frame", number}, {"rate", motion.rate}, {"positions", ValuesJson(freed.reported)}};
    if (!invocation.frameName.empty())
        result["name"] = invocation.frameName;
    output.Result(result, servo::motion::FrameNaming(motion, number - 1) + " of " + path + " (" +
                                  std::to_string(invocation.durationMs) + " ms): " + ServoValuesText(freed.reported) +
                                  "; the servos are free");
    return kDone;
}

// Works from the file alone and opens no port. Each frame is one result, with a table row as its
// text and an object as its JSON, so the two have to be kept in step.
int RunMotionShow(const Invocation& invocation, Output& output)
{
    const Motion motion = LoadOrFail(*invocation.file);
    const std::vector<int> ids = motion.ServoIds();
    // The widths mirror the row format below: the columns start at 0, 7 and 17, and the servos at
    // 25. A change to either needs the same change in the other.
    std::string header = "frame  duration  ease    ";
    for (const int id : ids) {
        std::string column = std::to_string(id);
        // Pads to 7 characters, the width the cells of the rows get too; resize would also cut a
        // longer text.
        column.resize(7, ' ');
        header += column;
    }
    output.TextOnly(*invocation.file + ": " + std::to_string(motion.rate) + " bit/s, " +
                    std::to_string(motion.frames.size()) + " frames");
    for (const auto& [id, label] : motion.labels)
        output.TextOnly("  servo " + std::to_string(id) + ": " + label);
    output.TextOnly(header + "name");
    for (std::size_t index = 0; index < motion.frames.size(); ++index) {
        const servo::motion::MotionFrame& frame = motion.frames[index];
        char start[48];
        // Frame 3 with 800 ms and ease smooth fills exactly 25 characters, so its first servo cell
        // stands under the first ID of the header.
        std::snprintf(start, sizeof start, "%-6zu %5d ms  %-7s ", index + 1, frame.durationMs,
                      servo::motion::EaseName(frame.ease));
        std::string row = start;
        for (const int id : ids) {
            const auto position = frame.positions.find(id);
            // A dash marks a servo the frame leaves out, which keeps its earlier target; in the
            // JSON its ID is simply absent.
            std::string cell = position == frame.positions.end() ? "-" : std::to_string(position->second);
            cell.resize(7, ' ');
            row += cell;
        }
        Json object = {{"frame", index + 1},
                       {"duration_ms", frame.durationMs},
                       {"ease", servo::motion::EaseName(frame.ease)},
                       {"positions", ValuesJson(frame.positions)}};
        // The name, speed and stretch enter the object only when the frame has them, so a reader
        // must expect each key to be missing.
        if (!frame.name.empty())
            object["name"] = frame.name;
        if (!frame.speed.empty())
            object["speed"] = ValuesJson(frame.speed);
        if (!frame.stretch.empty())
            object["stretch"] = ValuesJson(frame.stretch);
        // Speed and stretch have no fixed width, so they follow the name at the end of the row,
        // where they cannot shift a column.
        std::string live;
        if (!frame.speed.empty())
            live += "  speed " + ServoValuesText(frame.speed);
        if (!frame.stretch.empty())
            live += "  stretch " + ServoValuesText(frame.stretch);
        output.Result(object, row + frame.name + live);
    }
    return kDone;
}

namespace {

// Call it only once CheckLineOrFail has passed the motion: the closing line states the outcome of
// that check, which is not made here.
void PrintDryRun(const Motion& motion, Output& output)
{
    // Kept across the frames, so each line shows where every servo is sent or held. After {3:
    // 7500, 4: 7000}, a frame with only {3: 8000} prints 8000 for servo 3 and still 7000 for servo
    // 4, where show prints a dash.
    ServoValues targets;
    for (std::size_t index = 0; index < motion.frames.size(); ++index) {
        const servo::motion::MotionFrame& frame = motion.frames[index];
        for (const auto& [id, position] : frame.positions)
            targets[id] = position;
        output.Result({{"frame", index + 1}, {"duration_ms", frame.durationMs}, {"targets", ValuesJson(targets)}},
                      servo::motion::FrameNaming(motion, index) + ", " + std::to_string(frame.durationMs) +
                              " ms: " + ServoValuesText(targets));
    }
    output.TextOnly("dry run: every servo answered and every target is within its limiters; nothing was sent");
}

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
    // The sum decides, not whether the map is empty, so entries that are all 0 print nothing.
    if (total == 0)
        return "";
    std::string each;
    for (const auto& [id, count] : misses)
        each += (each.empty() ? "" : ", ") + ("servo " + std::to_string(id) + ": " + std::to_string(count));
    return "; " + std::to_string(total) + (total == 1 ? " answer" : " answers") + " missed (" + each + "), each resent";
}

// Meant for a play that ran to its end: "played" is fixed at true, and RunMotionPlay calls this
// only after the other ends have left. The misses are given twice, as a sum and by servo, and the
// times keep their fractions of a millisecond.
Json ReportJson(const servo::motion::PlayReport& report)
{
    using Milliseconds = std::chrono::duration<double, std::milli>;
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
            {"planned_ms", Milliseconds(report.planned).count()}};
}

}  // namespace

// Plays a motion in three stages: the file and the options are checked first, then the line and
// its servos, and only then does PlayMotion send targets. A dry run goes through the same checks
// and stops before the third stage, so what it accepts has passed what a real play demands at that
// moment. The end of the play decides the status: a signal or a failed servo ends the command, and
// overruns only warn.
int RunMotionPlay(const Invocation& invocation, Output& output)
{
    const std::string& path = *invocation.file;
    const Motion motion = LoadOrFail(path);
    if (motion.frames.empty())
        FailUsage(path + ": the motion has no frames");
    const servo::motion::PlayOptions options{invocation.playHz, invocation.tempo, invocation.loops,
                                             invocation.freeAtEnd};
    // The three texts are the options' names on this command line, so the problem is told in the
    // words the user typed.
    if (auto problem = servo::motion::CheckPlayOptions(options, {"--hz ", "--tempo ", "--loop "}))
        FailUsage(*problem);
    const auto line = OpenLineOrFail(invocation.common);
    // The rate is the motion's own, not --rate: its frames were made for servos at that rate.
    CheckLineOrFail(*line, motion.rate, servo::motion::CheckMotionOnLine(line->Session(), motion));
    FailIfInterrupted();
    if (invocation.dryRun) {
        PrintDryRun(motion, output);
        return kDone;
    }

    ProgressBar progress;
    servo::motion::PlayListener listener;
    // The captured variables outlive PlayMotion, the only caller. Frame and loop count from 0 and
    // are shown from 1: frame 0 of 4 shows as 1 of 4, and loop 1 as "loop 2". A single play leaves
    // the loop out.
    listener.frameStarted = [&](std::size_t frame, int loop, std::chrono::nanoseconds since) {
        const std::string loopText = options.loops == 1 ? "" : ", loop " + std::to_string(loop + 1);
        progress.Update(frame + 1, motion.frames.size(),
                        servo::motion::FrameNaming(motion, frame) + " at " + Seconds(since) + loopText);
    };
    servo::motion::PlayReport report;
    {
        // The inner block ends the life of held before the outcome is reported, so FailExchange
        // below gets the line after held has let go of it.
        servo::motion::HeldLineOutput held(line->Session(), motion.rate);
        servo::motion::SteadyPlayClock clock;
        report = servo::motion::PlayMotion(
                motion, held, clock, options, [] { return Interrupted(); }, listener);
    }
    // Put aside before a failure, the warning or the result is printed, so that they do not mix
    // with the bar.
    progress.Suspend();
    const std::string during = " during " + servo::motion::FrameNaming(motion, report.frame);
    // Stopped and ServoFailed both leave the command here, so the code after the switch deals only
    // with a play that reached its end.
    switch (report.end) {
    case servo::motion::PlayEnd::Stopped:
        throw CommandFailure(kInterrupted,
                             "stopped by a signal" + during + ": the servos hold their last targets (none was let go)");
    case servo::motion::PlayEnd::ServoFailed:
        FailExchange(*line, servo::ServoAddress{report.failedId, motion.rate}, report.status, report.systemError,
                     servo::DescribeTickFailure(report.status, report.systemError) + during +
                             "; the other servos hold their last targets");
    case servo::motion::PlayEnd::Done:
        break;
    }
    // The motion was still played to its end, so this is a warning beside the result and the
    // status stays kDone.
    if (report.overruns > 0)
        Warn(std::to_string(report.overruns) + " of " + std::to_string(report.ticks) + " ticks overran their period (" +
             std::to_string(report.skipped) + " skipped to keep time): this line cannot carry --hz " +
             std::to_string(options.hz) + " for these servos");
    // Elapsed beside planned shows how well the play kept time: the first is what it took, the
    // second what the motion's durations ask for.
    output.Result(ReportJson(report),
                  "played " + path + " in " + Seconds(report.elapsed) + " (its durations: " + Seconds(report.planned) +
                          "); " + std::to_string(report.ticks) + " ticks, " + std::to_string(report.overruns) +
                          " overruns" + MissesText(report.misses) + (options.freeAtEnd ? "; the servos are free" : ""));
    return kDone;
}

}  // namespace torvane::cli
