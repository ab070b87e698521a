/*
 * Moves, glides, frees and plays several servos on one line. Arguments are checked before the line
 * is taken, the core then does the exchanges, and the line's memory of last targets is updated
 * before a failure is thrown. Glide and Play share PlayChecked, which checks the motion against
 * the servos and then plays it through stacked outputs. Groups come from a list of IDs or from a
 * scan, and both ways settle on a single rate that the group's later calls use.
 */
#include <algorithm>
#include <set>

#include "Checks.h"
#include "Conversions.h"
#include "CoreMotion.h"
#include "LineImpl.h"
#include "Throw.h"
#include "servo/Silence.h"
#include "servo/motion/MotionLine.h"
#include "servo/motion/Player.h"
#include "servo/session/FailureWords.h"
#include "servo/session/LineScan.h"
#include "servo/tasks/ServoSearch.h"
#include "torvane/Line.hpp"

namespace torvane {
namespace {

using api::LineState;
using servo::Status;

std::map<int, int> Positions(const motion::ServoValues& values) { return {values.begin(), values.end()}; }

// One hour is 3600000 ms, which fits the int that Glide casts the duration to.
constexpr auto kLongestGlide = std::chrono::hours(1);

// Nothing was sent when the check failed: a servo missing, a block that fails
// the check-word guard, or a target beyond its limiters.
void ThrowIfRefused(const LineState& line, int rate, const motion::LineCheck& check)
{
    if (check.failedId)
        api::ThrowExchangeFailure(line.port, session::ServoAddress{*check.failedId, rate}, check.status,
                                  check.systemError);
    if (check.checkWordsFailedId)
        api::ThrowCheckWordsFailed(line.port, {*check.checkWordsFailedId, rate}, session::CheckWordsMoveRefusal());
    if (check.refusal)
        api::ThrowInvalidValue(*check.refusal + "; nothing was sent");
}

// The check comes first, because its refusals mean that nothing went out. A failedId of the result
// itself is a failure while moving, when other servos may already have their targets.
void ThrowIfFailed(const LineState& line, int rate, const motion::GroupMoveResult& result)
{
    ThrowIfRefused(line, rate, result.check);
    if (result.failedId)
        api::ThrowExchangeFailure(line.port, session::ServoAddress{*result.failedId, rate}, result.status,
                                  result.systemError);
}

// An unset value passes and stays unset; 0 and 127 are both allowed.
std::optional<int> CheckedLiveValue(const char* name, std::optional<int> value)
{
    if (value && (*value < 0 || *value > 127))
        api::ThrowInvalidValue(std::string(name) + " " + std::to_string(*value) + " is outside 0..127");
    return value;
}

// The targets may cover only part of the group, but not a servo outside it. The map is in ID
// order, so the lowest offending ID is the one named.
void CheckTargets(const std::vector<int>& ids, const std::map<int, int>& targets)
{
    if (targets.empty())
        api::ThrowInvalidValue("no targets: give servo ID -> position");
    for (const auto& [id, target] : targets) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            api::ThrowInvalidValue("servo " + std::to_string(id) + " is not in this group");
        api::CheckedTarget(target, "servo " + std::to_string(id) + ": position " + std::to_string(target));
    }
}

// What a play sends, refused once the line is closed: nothing goes out after Close().
class OpenLineOutput : public motion::MotionOutput {
public:
    OpenLineOutput(const LineState& state, motion::MotionOutput& output) : state_(state), output_(output) {}

    servo::Result<int> SendTarget(int id, int target) override
    {
        // Asked anew for each command, so a Close() in the middle of a play takes effect at the
        // next one, as PortClosed.
        return state_.Closed() ? servo::Result<int>{Status::PortClosed} : output_.SendTarget(id, target);
    }
    Status SetSpeed(int id, int value) override
    {
        return state_.Closed() ? Status::PortClosed : output_.SetSpeed(id, value);
    }
    Status SetStretch(int id, int value) override
    {
        return state_.Closed() ? Status::PortClosed : output_.SetStretch(id, value);
    }
    servo::Result<int> Free(int id) override
    {
        return state_.Closed() ? servo::Result<int>{Status::PortClosed} : output_.Free(id);
    }

private:
    const LineState& state_;
    motion::MotionOutput& output_;
};

// The steady clock, whose sleeps end as soon as the line is closed.
class LineClock : public motion::PlayClock {
public:
    explicit LineClock(LineState& state) : state_(state) {}
    servo::TimePoint Now() override { return servo::Clock::now(); }
    void SleepUntil(servo::TimePoint deadline) override { state_.SleepUntil(deadline); }

private:
    LineState& state_;
};

// The targets that went out: to each servo that answered, and to one that missed its answer.
std::map<int, int> TargetsSent(const std::map<int, int>& targets, const motion::GroupMoveResult& moved)
{
    // Built from the targets, not from the reported positions. With targets 1:500, 2:600 and
    // 3:700, where 1 answers and 2 misses its answer, the result is 1:500 and 2:600; had 2 failed
    // in another way, only 1:500. A missed answer counts because the servo may well have taken the
    // target.
    std::map<int, int> sent;
    for (const auto& [id, reported] : moved.reported)
        sent[id] = targets.at(id);
    if (moved.failedId && servo::IsMissedAnswer(moved.status))
        sent[*moved.failedId] = targets.at(*moved.failedId);
    return sent;
}

// Checks the motion on the line and plays it (unless a dry run), every tick
// noted in the line's memory as it goes out; throws for a servo that failed
// and for Close().
motion::PlayReport PlayChecked(LineState& state, tasks::OpenedLine& line, const motion::Motion& motion,
                               const motion::PlayOptions& options, const std::function<bool()>& stop,
                               const motion::PlayListener& listener = {}, bool dryRun = false)
{
    // Throws before the play begins when a servo is missing or refuses; a dry run ends right after
    // it with a report of default values.
    ThrowIfRefused(state, motion.rate, motion::CheckMotionOnLine(line.Session(), motion));
    if (dryRun)
        return {};
    // Each output wraps the one before: a target passes the closed test, then the memory, then the
    // held line. With the closed test outermost, a target refused after Close() never reaches the
    // memory.
    motion::HeldLineOutput held(line.Session(), motion.rate);
    motion::RememberingOutput remembering(held, state.Targets());
    OpenLineOutput output(state, remembering);
    LineClock clock(state);
    const motion::PlayReport report = motion::PlayMotion(motion, output, clock, options, stop, listener);
    const std::string during = " during " + motion::FrameNaming(motion, report.frame);
    // Tested before ServoFailed, since a closed line shows up as a failed command and would
    // otherwise be blamed on a servo. A play that was already done stays a success even if the
    // line has closed since.
    if (report.end != motion::PlayEnd::Done && state.Closed())
        state.ThrowClosed(during);
    if (report.end == motion::PlayEnd::ServoFailed)
        api::ThrowExchangeFailure(state.port, session::ServoAddress{report.failedId, motion.rate}, report.status,
                                  report.systemError,
                                  servo::DescribeTickFailure(report.status, report.systemError) + during +
                                          "; the other servos hold their last targets");
    // Done and Stopped both get here; the caller decides what a stop means.
    return report;
}

// One rate for all of `ids`: the one asked, else the line's, else the one
// each answers at (a search per ID), which must be the same.
int SharedRate(Line& line, const LineState& state, const std::set<int>& ids, std::optional<int> rate)
{
    if (rate)
        return api::CheckedRate(*rate);
    if (state.rate)
        return *state.rate;
    std::optional<int> shared;
    for (const int id : ids) {
        const int found = line.ServoAt(id).rate();
        // Each servo is compared with the rate found so far, which the first ID stands for: if 1
        // and 2 agree and 3 differs, the message names servos 1 and 3.
        if (shared && found != *shared)
            api::ThrowInvalidValue("servo " + std::to_string(*ids.begin()) + " answers at " + std::to_string(*shared) +
                                   " bit/s and servo " + std::to_string(id) + " at " + std::to_string(found) +
                                   " bit/s: give the group one rate");
        shared = found;
    }
    // Needs at least one ID, or there would be no value to return; Line::Group refuses an empty
    // list beforehand.
    return *shared;
}

// Scans at the rate asked for, else at the line's, else at the rates a fresh request holds. An
// empty result is thrown as NoAnswer, so the caller may use front() on what comes back.
std::vector<session::ServoAddress> Scanned(LineState& state, std::optional<int> rate)
{
    session::ScanRequest request;
    if (rate || state.rate)
        request.bitRates = {rate ? api::CheckedRate(*rate) : *state.rate};
    const auto stop = state.StopRequest();
    request.progress = [&](const session::ScanProgress&) { return !stop(); };
    const auto line = state.Use();
    const session::ScanReport report = session::ScanLine(line->Session(), request);
    // Comes before the other outcomes, or a scan cut short with nothing found yet would be told as
    // no servo answering.
    state.ThrowIfStopped(report.stopped);
    if (report.status != Status::Ok)
        api::ThrowExchangeFailure(state.port, std::nullopt, report.status, report.systemError);
    std::vector<session::ServoAddress> found;
    for (const session::FoundServo& servo : report.found)
        found.push_back({servo.id, servo.bitRate});
    if (found.empty())
        ThrowError({.kind = ErrorKind::NoAnswer,
                    .status = session::StatusWord(Status::NoAnswer),
                    .problem = "no servo answers on " + state.port + " at " +
                               tasks::RatesText(request.bitRates.size() == 1 ? std::optional(request.bitRates.front())
                                                                             : std::nullopt),
                    .remedy = "is it powered and wired?",
                    .port = state.port});
    return found;
}

}  // namespace

std::map<int, int> Group::Free()
{
    const auto line = line_->Use();
    const motion::GroupMoveResult freed = motion::FreeGroup(line->Session(), rate_, ids_);
    // Forgets the whole group before a failure is thrown, because some servos may be free already
    // and their old targets would mislead a later Glide.
    line_->Targets().Forget(ids_);
    ThrowIfFailed(*line_, rate_, freed);
    return Positions(freed.reported);
}

std::map<int, int> Group::Move(const std::map<int, int>& targets, GroupMoveOptions options)
{
    CheckTargets(ids_, targets);
    const motion::GroupMove move{{targets.begin(), targets.end()},
                                 CheckedLiveValue("speed", options.speed),
                                 CheckedLiveValue("stretch", options.stretch)};
    const auto line = line_->Use();
    const motion::GroupMoveResult moved = motion::MoveGroup(line->Session(), rate_, move);
    // Noted before ThrowIfFailed, so that targets which did go out are remembered even when a
    // later servo fails.
    line_->Targets().Note(TargetsSent(targets, moved));
    ThrowIfFailed(*line_, rate_, moved);
    return Positions(moved.reported);
}

// Plays a motion of two frames made up on the spot, after the same target checks as Move. The map
// returned holds the last targets sent, where Move returns the positions reported.
std::map<int, int> Group::Glide(const std::map<int, int>& targets, std::chrono::milliseconds duration,
                                GroupMoveOptions options)
{
    CheckTargets(ids_, targets);
    if (duration < std::chrono::milliseconds(1) || duration > kLongestGlide)
        api::ThrowInvalidValue("duration " + std::to_string(duration.count()) + " ms is outside 1 ms .. 1 h");
    // Called only for the throw; the values are read from the options again below.
    CheckedLiveValue("speed", options.speed);
    CheckedLiveValue("stretch", options.stretch);
    // A first frame of 1 ms at the last targets, then the glide to the new ones.
    const std::map<int, int> last = line_->Targets().All();
    motion::Motion motion;
    motion.rate = rate_;
    motion::MotionFrame from{"", 1, {}, {}, {}, motion::Ease::Linear};
    for (const auto& [id, target] : targets) {
        const auto sent = last.find(id);
        // A servo with no remembered target starts at its new one, so it goes there without a
        // glide. If 4 was last sent 500 and 5 is unknown, targets of 700 for both give a first
        // frame of 4:500 and 5:700.
        from.positions[id] = sent == last.end() ? target : sent->second;
        // Speed and stretch are set in the first frame alone; the second leaves its maps empty.
        if (options.speed)
            from.speed[id] = *options.speed;
        if (options.stretch)
            from.stretch[id] = *options.stretch;
    }
    motion.frames.push_back(std::move(from));
    motion.frames.push_back(
            {"", static_cast<int>(duration.count()), {targets.begin(), targets.end()}, {}, {}, motion::Ease::Linear});
    if (const auto problem = motion::CheckMotion(motion))
        api::ThrowInvalidValue(*problem);
    const auto line = line_->Use();
    const motion::PlayReport report = PlayChecked(*line_, *line, motion, {}, line_->StopRequest());
    // The result has no field for a stop, so a glide that was cut short throws, where Play reports
    // it.
    line_->ThrowIfStopped(report.end == motion::PlayEnd::Stopped);
    return Positions(report.lastSent);
}

Group Line::Group(const std::vector<int>& ids, std::optional<int> rate)
{
    if (!impl_)
        api::ThrowLineClosed({});
    if (ids.empty())
        api::ThrowInvalidValue("a group needs at least one servo ID");
    // The set drops duplicates and sorts: 3, 1, 3 becomes a group of 1 and 3.
    std::set<int> unique;
    for (const int id : ids)
        unique.insert(api::CheckedId(id));
    const int shared = SharedRate(*this, *impl_, unique, rate);
    return torvane::Group(impl_, {unique.begin(), unique.end()}, shared);
}

Group Line::EveryServo(std::optional<int> rate)
{
    if (!impl_)
        api::ThrowLineClosed({});
    // With a rate given here or set on the line, the scan request names that one rate; servos at
    // several rates are to be expected only when neither is set.
    const std::vector<session::ServoAddress> found = Scanned(*impl_, rate);
    std::vector<int> ids;
    for (const session::ServoAddress& servo : found) {
        // One servo that differs from the first is enough to refuse. The error carries all the
        // servos found, so the caller can choose a rate from them.
        if (servo.bitRate != found.front().bitRate)
            throw InvalidValue({.kind = ErrorKind::InvalidValue,
                                .status = "several-rates",
                                .problem = "servos answer at several rates on " + impl_->port + " (" +
                                           tasks::ServoListText(found) + "): give the group one rate",
                                .port = impl_->port,
                                .servos = api::AddressesOf(found)});
        ids.push_back(servo.id);
    }
    return torvane::Group(impl_, std::move(ids), found.front().bitRate);
}

// Converts and checks the motion and its options before taking the line, so a wrong argument costs
// no exchange. A stop comes back as `stopped` in the report; a closed line or a failed servo
// throws from PlayChecked.
PlayReport Line::Play(const Motion& motion, const PlayOptions& options)
{
    if (!impl_)
        api::ThrowLineClosed({});
    api::LineState& state = *impl_;
    const motion::Motion played = api::CoreMotion(motion);
    if (played.frames.empty())
        api::ThrowInvalidValue("the motion has no frames");
    const motion::PlayOptions coreOptions{options.hz, options.tempo, options.loops, options.freeAtEnd};
    if (const auto problem = motion::PlayOptionProblem(coreOptions))
        api::ThrowInvalidArgument(problem->option, problem->value, problem->problem);
    const auto line = state.Use();
    const auto lineStop = state.StopRequest();
    // Either source ends the play: the caller's stop or the line's own. The lambda holds
    // references to both, which live until PlayChecked has returned.
    const auto stop = [&] { return tasks::StopAsked(options.stop) || lineStop(); };
    motion::PlayListener listener;
    listener.frameStarted = options.frameStarted;
    const motion::PlayReport report = PlayChecked(state, *line, played, coreOptions, stop, listener, options.dryRun);
    return {.stopped = report.end == motion::PlayEnd::Stopped,
            .frame = report.frame,
            .ticks = report.ticks,
            .overruns = report.overruns,
            .skipped = report.skipped,
            .elapsed = report.elapsed,
            .planned = report.planned,
            .meanTick = report.meanTick,
            .lastSent = Positions(report.lastSent),
            .misses = {report.misses.begin(), report.misses.end()}};
}

}  // namespace torvane
