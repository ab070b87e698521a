#include <algorithm>
#include <set>

#include "CoreMotion.h"
#include "LineState.h"
#include "api/Failures.h"
#include "servo/motion/MotionLine.h"
#include "servo/motion/Player.h"
#include "torvane/torvane.hpp"

namespace torvane {
namespace {

namespace core = servo::motion;

std::map<int, int> Positions(const core::ServoValues& values) { return {values.begin(), values.end()}; }

// Nothing was sent when the check failed: a servo missing, or a target beyond its limiters.
void ThrowIfRefused(const std::string& port, int rate, const core::LineCheck& check)
{
    if (check.failedId)
        api::ThrowExchangeFailure(port, servo::ServoAddress{*check.failedId, rate}, check.status, check.systemError);
    if (check.refusal)
        api::ThrowInvalidValue(*check.refusal + "; nothing was sent");
}

void ThrowIfFailed(const std::string& port, int rate, const core::GroupMoveResult& result)
{
    ThrowIfRefused(port, rate, result.check);
    if (result.failedId)
        api::ThrowExchangeFailure(port, servo::ServoAddress{*result.failedId, rate}, result.status, result.systemError);
}

std::optional<int> CheckedLiveValue(const char* name, std::optional<int> value)
{
    if (value && (*value < 0 || *value > 127))
        api::ThrowInvalidValue(std::string(name) + " " + std::to_string(*value) + " is outside 0..127");
    return value;
}

}  // namespace

std::map<int, int> Group::Free()
{
    const auto line = line_->Use();
    const core::GroupMoveResult freed = core::FreeGroup(line->Session(), rate_, ids_);
    ThrowIfFailed(line_->port, rate_, freed);
    return Positions(freed.reported);
}

std::map<int, int> Group::Move(const std::map<int, int>& targets, GroupMoveOptions options)
{
    if (targets.empty())
        api::ThrowInvalidValue("no targets: give servo ID -> position");
    for (const auto& [id, target] : targets)
        if (std::find(ids_.begin(), ids_.end(), id) == ids_.end())
            api::ThrowInvalidValue("servo " + std::to_string(id) + " is not in this group");
    const core::GroupMove move{{targets.begin(), targets.end()},
                               CheckedLiveValue("speed", options.speed),
                               CheckedLiveValue("stretch", options.stretch)};
    const auto line = line_->Use();
    const core::GroupMoveResult moved = core::MoveGroup(line->Session(), rate_, move);
    ThrowIfFailed(line_->port, rate_, moved);
    return Positions(moved.reported);
}

Group Line::Group(const std::vector<int>& ids, std::optional<int> rate)
{
    if (ids.empty())
        api::ThrowInvalidValue("a group needs at least one servo ID");
    std::set<int> unique;
    for (const int id : ids)
        unique.insert(api::CheckedId(id));
    std::optional<int> shared = rate ? std::optional(api::CheckedRate(*rate)) : state_->rate;
    if (!shared) {
        for (const int id : unique) {
            const int found = ServoAt(id).rate();
            if (shared && found != *shared)
                api::ThrowInvalidValue("servo " + std::to_string(*unique.begin()) + " answers at " +
                                       std::to_string(*shared) + " bit/s and servo " + std::to_string(id) + " at " +
                                       std::to_string(found) + " bit/s: give the group one rate");
            shared = found;
        }
    }
    return torvane::Group(state_, {unique.begin(), unique.end()}, *shared);
}

PlayReport Line::Play(const Motion& motion, const PlayOptions& options)
{
    const core::Motion played = api::CoreMotion(motion);
    if (played.frames.empty())
        api::ThrowInvalidValue("the motion has no frames");
    const core::PlayOptions coreOptions{options.hz, options.tempo, options.loops, options.freeAtEnd};
    if (const auto problem = core::CheckPlayOptions(coreOptions))
        api::ThrowInvalidValue(*problem);
    const auto line = state_->Use();
    ThrowIfRefused(state_->port, played.rate, core::CheckMotionOnLine(line->Session(), played));
    core::HeldLineOutput output(line->Session(), played.rate);
    core::SteadyPlayClock clock;
    const core::PlayReport report = core::PlayMotion(played, output, clock, coreOptions, options.stop);
    if (report.end == core::PlayEnd::ServoFailed)
        api::ThrowExchangeFailure(state_->port, servo::ServoAddress{report.failedId, played.rate}, report.status,
                                  report.systemError,
                                  servo::Describe(report.status, report.systemError) + " during " +
                                          core::FrameNaming(played, report.frame));
    return {report.end == core::PlayEnd::Stopped,
            report.ticks,
            report.overruns,
            report.skipped,
            report.elapsed,
            report.planned,
            Positions(report.lastSent)};
}

}  // namespace torvane
