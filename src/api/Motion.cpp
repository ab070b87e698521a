/*
 * Keeps motions keyed by servo ID in public form and converts them to the core's form for checks
 * and files. AddFrame is the checked way in for new frames, and Record goes through it too. Record
 * joins a group of servos to the motion: it makes the checks it can before the group is freed,
 * then stores the pose that Free() returned and saves the file. Core file errors are rethrown
 * through api::ThrowFileError.
 */
#include <limits>
#include <utility>

#include "Checks.h"
#include "CoreMotion.h"
#include "Throw.h"
#include "servo/Frames.h"
#include "torvane/Line.hpp"

namespace torvane {
namespace {

motion::ServoValues Values(const std::map<int, int>& values) { return {values.begin(), values.end()}; }

motion::MotionFrame CoreFrame(const Frame& frame)
{
    // The largest count kept with a 32-bit int is 2147483647 ms, nearly 25 days; one more becomes
    // 0, as does a negative count.
    const auto ms = frame.duration.count();
    // Out of int's range is refused by the check as a duration of 0.
    const int durationMs = ms > 0 && ms <= std::numeric_limits<int>::max() ? static_cast<int>(ms) : 0;
    return {frame.name,
            durationMs,
            Values(frame.positions),
            Values(frame.speed),
            Values(frame.stretch),
            frame.ease == Ease::Smooth ? motion::Ease::Smooth : motion::Ease::Linear};
}

// The servos of a motion: its first frame's; none before it has frames.
std::map<int, int> FirstServos(const std::vector<Frame>& frames)
{
    // The first frame settles which servos belong to the motion; the checks of later frames are
    // given this map.
    return frames.empty() ? std::map<int, int>{} : frames.front().positions;
}

Frame PublicFrame(const motion::MotionFrame& frame)
{
    return {frame.name,
            std::chrono::milliseconds(frame.durationMs),
            {frame.positions.begin(), frame.positions.end()},
            {frame.speed.begin(), frame.speed.end()},
            {frame.stretch.begin(), frame.stretch.end()},
            frame.ease == motion::Ease::Smooth ? Ease::Smooth : Ease::Linear};
}

}  // namespace

namespace api {

motion::Motion CoreMotion(const Motion& motion)
{
    motion::Motion result;
    result.rate = motion.rate();
    result.labels = motion.labels();
    for (const Frame& frame : motion.frames())
        result.frames.push_back(CoreFrame(frame));
    return result;
}

}  // namespace api

const char* EaseName(Ease ease)
{
    return motion::EaseName(ease == Ease::Smooth ? motion::Ease::Smooth : motion::Ease::Linear);
}

// The rate is checked before it is stored, so no Motion is built with one that CheckedRate
// refuses.
Motion::Motion(int rate) : rate_(api::CheckedRate(rate)) {}

Motion Motion::Load(const std::filesystem::path& path)
{
    motion::Motion loaded;
    try {
        loaded = motion::LoadMotion(path);
    } catch (const motion::MotionError& error) {
        api::ThrowFileError(error.what(), error.SystemError());
    }
    // Uses the public constructor, so a rate read from a file is checked like one given in code.
    Motion motion(loaded.rate);
    motion.labels_ = std::move(loaded.labels);
    for (const motion::MotionFrame& frame : loaded.frames)
        motion.frames_.push_back(PublicFrame(frame));
    return motion;
}

void Motion::Save(const std::filesystem::path& path) const
{
    try {
        motion::SaveMotion(path, api::CoreMotion(*this));
    } catch (const motion::MotionError& error) {
        api::ThrowFileError(error.what(), error.SystemError());
    }
}

void Motion::AddFrame(Frame frame)
{
    // The check works on a converted copy, with the current size as the new frame's index. The
    // frame is stored only if no problem comes back, so a refusal changes nothing.
    if (const auto problem = motion::CheckFrame(CoreFrame(frame), frames_.size(), FirstServos(frames_)))
        api::ThrowInvalidValue(*problem);
    frames_.push_back(std::move(frame));
}

std::vector<int> Motion::ids() const
{
    std::vector<int> ids;
    for (const auto& [id, position] : FirstServos(frames_))
        ids.push_back(id);
    return ids;
}

std::vector<std::map<int, int>> Motion::Poses() const
{
    std::vector<std::map<int, int>> poses;
    // Keeps the last position of each servo across frames: {1: 100, 2: 200} followed by {2: 250}
    // gives {1: 100, 2: 250} as the second pose.
    std::map<int, int> pose;
    for (const Frame& frame : frames_) {
        for (const auto& [id, position] : frame.positions)
            pose[id] = position;
        poses.push_back(pose);
    }
    return poses;
}

std::string Motion::FrameName(std::size_t index) const
{
    // The bounds test guards the access to frames_; an index past the end is named with an empty
    // frame name.
    return motion::FrameNaming(index, index < frames_.size() ? frames_[index].name : std::string());
}

// Replaces an earlier label of the same ID. A bad ID throws before an entry is made.
void Motion::SetLabel(int id, std::string label) { labels_[api::CheckedId(id)] = std::move(label); }

std::map<int, int> Motion::Record(Group& group, const std::filesystem::path& path, std::chrono::milliseconds duration,
                                  std::string name)
{
    // The refusals down to the file check must stay ahead of Free(), as their messages promise
    // that nothing was sent or let go.
    if (group.rate() != rate_)
        api::ThrowInvalidValue("the group is at " + std::to_string(group.rate()) + " bit/s and the motion at " +
                               std::to_string(rate_) + " bit/s; nothing was sent");
    // The frame as it will be, but for the positions only the servos can tell.
    std::map<int, int> anyPose;
    // Stands in for each unknown position, so the frame's name, duration and set of servos can be
    // checked in advance.
    for (const int id : group.ids())
        anyPose[id] = servo::kLargestTarget;
    if (const auto problem =
                motion::CheckFrame(CoreFrame({name, duration, anyPose}), frames_.size(), FirstServos(frames_)))
        api::ThrowInvalidValue(*problem + "; nothing was sent");
    try {
        // Tried while the servos are still held, so a path that cannot be saved to is found before
        // the pose is given up.
        motion::CheckSavable(path);
    } catch (const motion::MotionError& error) {
        api::ThrowFileError(motion::NothingLetGo(error.what()), error.SystemError());
    }
    const std::map<int, int> pose = group.Free();
    // Runs the full check again, now with the real positions. The name is moved only here because
    // the trial frame above needed its own copy.
    AddFrame({std::move(name), duration, pose});
    try {
        motion::SaveMotion(path, api::CoreMotion(*this));
    } catch (const motion::MotionError& error) {
        // The new frame stays in the motion when saving fails, so Save can be called again, and
        // the pose is handed to the error text as well.
        api::ThrowFileError(motion::PoseNotSaved(error.what(), Values(pose)), error.SystemError());
    }
    return pose;
}

}  // namespace torvane
