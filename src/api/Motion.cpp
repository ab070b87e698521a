#include <limits>
#include <utility>

#include "CoreMotion.h"
#include "api/Failures.h"
#include "torvane/Motion.hpp"

namespace torvane {
namespace {

namespace core = servo::motion;

[[noreturn]] void ThrowFileError(const std::string& message) { throw FileError(ErrorKind::FileError, message, "file"); }

core::ServoValues Values(const std::map<int, int>& values) { return {values.begin(), values.end()}; }

core::MotionFrame CoreFrame(const Frame& frame)
{
    const auto ms = frame.duration.count();
    // Out of int's range is refused by the check as a duration of 0.
    const int durationMs = ms > 0 && ms <= std::numeric_limits<int>::max() ? static_cast<int>(ms) : 0;
    return {frame.name,
            durationMs,
            Values(frame.positions),
            Values(frame.speed),
            Values(frame.stretch),
            frame.ease == Ease::Smooth ? core::Ease::Smooth : core::Ease::Linear};
}

Frame PublicFrame(const core::MotionFrame& frame)
{
    return {frame.name,
            std::chrono::milliseconds(frame.durationMs),
            {frame.positions.begin(), frame.positions.end()},
            {frame.speed.begin(), frame.speed.end()},
            {frame.stretch.begin(), frame.stretch.end()},
            frame.ease == core::Ease::Smooth ? Ease::Smooth : Ease::Linear};
}

}  // namespace

namespace api {

core::Motion CoreMotion(const Motion& motion)
{
    core::Motion result;
    result.rate = motion.rate();
    result.labels = motion.labels();
    for (const Frame& frame : motion.frames())
        result.frames.push_back(CoreFrame(frame));
    return result;
}

}  // namespace api

Motion::Motion(int rate) : rate_(api::CheckedRate(rate)) {}

Motion Motion::Load(const std::filesystem::path& path)
{
    core::Motion loaded;
    try {
        loaded = core::LoadMotion(path);
    } catch (const core::MotionError& error) {
        ThrowFileError(error.what());
    }
    Motion motion(loaded.rate);
    motion.labels_ = std::move(loaded.labels);
    for (const core::MotionFrame& frame : loaded.frames)
        motion.frames_.push_back(PublicFrame(frame));
    return motion;
}

void Motion::Save(const std::filesystem::path& path) const
{
    try {
        core::SaveMotion(path, api::CoreMotion(*this));
    } catch (const core::MotionError& error) {
        ThrowFileError(error.what());
    }
}

void Motion::AddFrame(Frame frame)
{
    const core::ServoValues first = frames_.empty() ? core::ServoValues{} : Values(frames_.front().positions);
    if (const auto problem = core::CheckFrame(CoreFrame(frame), frames_.size(), first))
        api::ThrowInvalidValue(*problem);
    frames_.push_back(std::move(frame));
}

void Motion::SetLabel(int id, std::string label) { labels_[api::CheckedId(id)] = std::move(label); }

}  // namespace torvane
