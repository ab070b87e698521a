/*
 * Carries motions keyed by joint name between the public types and the core's motion types,
 * leaving the file format and the frame checks to the core. A frame comes in through AddFrame,
 * which shows a converted copy to the core's check and then stores the original, or through Load,
 * which copies frames the core has read. Save converts the whole motion back. A core MotionError
 * from a file call is caught there and passed on through api::ThrowFileError.
 */
#include <limits>
#include <utility>
#include <variant>

#include "CoreJointMotion.h"
#include "Throw.h"
#include "torvane/JointMotion.hpp"

namespace torvane {
namespace {

motion::Ease CoreEase(Ease ease) { return ease == Ease::Smooth ? motion::Ease::Smooth : motion::Ease::Linear; }

// The first frame's joints; none before the motion has frames.
motion::JointAngles FirstJoints(const std::vector<JointFrame>& frames)
{
    return frames.empty() ? motion::JointAngles{} : frames.front().positionsDeg;
}

}  // namespace

namespace api {

motion::JointFrame CoreJointFrame(const JointFrame& frame)
{
    // With a 32-bit int, 4294967796 ms would cast to a plausible 500; the range test turns it into
    // 0 instead, as it does a negative count.
    const auto ms = frame.duration.count();
    // Out of int's range is refused by the check as a duration of 0.
    const int durationMs = ms > 0 && ms <= std::numeric_limits<int>::max() ? static_cast<int>(ms) : 0;
    return {frame.name, durationMs, frame.positionsDeg, frame.speed, frame.stretch, CoreEase(frame.ease)};
}

JointFrame PublicJointFrame(const motion::JointFrame& frame)
{
    return {frame.name,         std::chrono::milliseconds(frame.durationMs),
            frame.positionsDeg, frame.speed,
            frame.stretch,      frame.ease == motion::Ease::Smooth ? Ease::Smooth : Ease::Linear};
}

motion::JointMotion CoreJointMotion(const JointMotion& motion)
{
    motion::JointMotion result{motion.robot(), {}};
    for (const JointFrame& frame : motion.frames())
        result.frames.push_back(CoreJointFrame(frame));
    return result;
}

}  // namespace api

MotionKind MotionKindOf(const std::filesystem::path& path)
{
    try {
        // The kind is known only by loading the whole file, so a file the loader refuses throws
        // here and gets no kind.
        return std::holds_alternative<motion::Motion>(motion::LoadAnyMotion(path)) ? MotionKind::ByServoIds
                                                                                   : MotionKind::ByJointNames;
    } catch (const motion::MotionError& error) {
        api::ThrowFileError(error.what(), error.SystemError());
    }
}

JointMotion::JointMotion(std::string robot) : robot_(std::move(robot))
{
    // Tests the member, because the parameter has already been moved from.
    if (robot_.empty())
        api::ThrowInvalidValue("a motion by joint names names its robot: give the robot file's name");
}

JointMotion JointMotion::Load(const std::filesystem::path& path)
{
    motion::AnyMotion loaded;
    try {
        loaded = motion::LoadAnyMotion(path);
    } catch (const motion::MotionError& error) {
        api::ThrowFileError(error.what(), error.SystemError());
    }
    // Must come before std::get below, which would throw std::bad_variant_access for a motion by
    // servo IDs.
    if (std::holds_alternative<motion::Motion>(loaded))
        api::ThrowFileError(path.string() + ": a motion by servo IDs (it names no robot): load it as a Motion");
    const motion::JointMotion& joints = std::get<motion::JointMotion>(loaded);
    // Goes through the public constructor, so a file with an empty robot name is refused as well.
    JointMotion motion(joints.robot);
    for (const motion::JointFrame& frame : joints.frames)
        motion.frames_.push_back(api::PublicJointFrame(frame));
    return motion;
}

void JointMotion::Save(const std::filesystem::path& path) const
{
    try {
        motion::SaveJointMotion(path, api::CoreJointMotion(*this));
    } catch (const motion::MotionError& error) {
        api::ThrowFileError(error.what(), error.SystemError());
    }
}

void JointMotion::AddFrame(JointFrame frame)
{
    // The current size is the index the new frame will get. The first frame is checked against no
    // joints, later ones against the first frame's. A refusal leaves the motion unchanged.
    if (const auto problem = motion::CheckJointFrame(api::CoreJointFrame(frame), frames_.size(), FirstJoints(frames_)))
        api::ThrowInvalidValue(*problem);
    frames_.push_back(std::move(frame));
}

std::vector<std::string> JointMotion::joints() const
{
    std::vector<std::string> names;
    for (const auto& [joint, degrees] : FirstJoints(frames_))
        names.push_back(joint);
    return names;
}

std::vector<JointAngles> JointMotion::Poses() const
{
    std::vector<JointAngles> poses;
    // Carried from frame to frame, so a joint that a frame leaves out keeps its last angle: {a:
    // 10, b: 20} followed by {b: 30} gives {a: 10, b: 30} as the second pose.
    JointAngles pose;
    for (const JointFrame& frame : frames_) {
        for (const auto& [joint, degrees] : frame.positionsDeg)
            pose[joint] = degrees;
        poses.push_back(pose);
    }
    return poses;
}

std::string JointMotion::FrameName(std::size_t index) const
{
    // An index past the end is allowed and is named as a frame with an empty name.
    return motion::FrameNaming(index, index < frames_.size() ? frames_[index].name : std::string());
}

}  // namespace torvane
