// Robot::Pose and Robot::Move, in degrees and in radians.
#include <cmath>

#include "RadianAngles.h"
#include "RobotErrors.h"
#include "RobotImpl.h"
#include "RobotPlaying.h"
#include "Throw.h"
#include "robot/JointMove.h"
#include "robot/Pose.h"
#include "servo/Frames.h"
#include "torvane/Robot.hpp"

namespace torvane {
namespace {

using Milliseconds = std::chrono::milliseconds;

// One hour is 3600000 ms, so a checked duration fits the int that a motion frame takes. A limit
// above 2147483647 ms, about 24 days, would overflow the cast in Glide.
constexpr auto kLongestGlide = std::chrono::hours(1);

std::vector<std::string> NamesOf(const JointAngles& angles)
{
    std::vector<std::string> names;
    for (const auto& [joint, angle] : angles)
        names.push_back(joint);
    return names;
}

// Both pose readers end here and differ only in the field they copy, degrees or radians. Missing
// consent is refused before the turn is taken, so that refusal does not wait for another call. The
// names are checked after Use, because a calibration may change the robot until this call has its
// turn.
std::vector<robot::JointReading> ReadPose(api::RobotState& state, const PoseOptions& options)
{
    if (!options.free)
        throw InvalidValue({.kind = ErrorKind::InvalidValue,
                            .status = "invalid-value",
                            .problem = "reading the pose lets every joint's servo go (a loaded joint sags), which was "
                                       "not asked for; nothing was sent",
                            .hint = Hint::AskToFree,
                            .argument = "free",
                            .value = "false"});
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    const robot::Robot& robot = state.Current();
    api::CheckJointNames(robot, options.joints);
    const robot::PoseReading reading = robot::ReadPose(robot, use->lines, {true, options.joints});
    if (reading.refusal)
        api::ThrowRefusal(*reading.refusal);
    // One failed joint discards the whole reading: the caller gets an exception, not the angles
    // read so far.
    if (reading.failure)
        api::ThrowJointFailure(robot, *reading.failure);
    return reading.joints;
}

// The glide's time in whole milliseconds; empty for a move at once.
std::optional<Milliseconds> CheckMove(const robot::Robot& robot, const JointAngles& degrees,
                                      const JointMoveOptions& options)
{
    if (degrees.empty())
        api::ThrowInvalidValue("no targets: give joint -> angle");
    api::CheckJointNames(robot, NamesOf(degrees));
    if (options.speed && (*options.speed < 0 || *options.speed > servo::kLargestLiveValue))
        api::ThrowInvalidArgument("speed", std::to_string(*options.speed), "a live speed is 0..127; nothing was sent");
    if (!options.duration)
        return std::nullopt;
    // Rounded before the range test: 0.0014 s becomes 1 and passes, 0.0004 s becomes 0 and is
    // refused. The test is a negated range so that NaN, for which every comparison is false, is
    // refused as well and does not reach the cast.
    const double ms = std::round(std::chrono::duration<double, std::milli>(*options.duration).count());
    if (!(ms >= 1 && ms <= std::chrono::duration<double, std::milli>(kLongestGlide).count()))
        api::ThrowInvalidArgument("duration", std::to_string(options.duration->count()) + "s",
                                  "a move takes 1 ms .. 1 h; nothing was sent");
    return Milliseconds(static_cast<long long>(ms));
}

// A first frame of 1 ms at the last targets the lines sent (a joint with
// none at its target), then the glide to the targets.
motion::JointMotion Glide(const robot::Robot& robot, const robot::RobotLines& lines, const JointAngles& degrees,
                          Milliseconds duration, const JointMoveOptions& options)
{
    motion::JointFrame from{"", 1, {}, {}, {}, motion::Ease::Linear};
    for (const auto& [name, angle] : degrees) {
        // Dereferenced without a test because CheckMove has passed these names through
        // CheckJointNames in the same turn.
        const robot::Joint& joint = *robot.JointNamed(name);
        // The start is the target last sent, converted back to degrees, and not a position read
        // from the servo. Without one, both frames hold the same angle, so that joint has no
        // distance to spread over the glide.
        const std::optional<int> last = lines.Named(joint.declared.line)->targets->LastOf(joint.declared.id);
        from.positionsDeg[name] = last ? robot::DegreesOf(joint, *last) : angle;
        if (options.speed)
            from.speed[name] = *options.speed;
    }
    // The cast cannot overflow, as CheckMove allows one hour at most. A move of 1.5 s gives frames
    // of 1 ms and 1500 ms, 1501 ms together.
    const motion::JointFrame to{"", static_cast<int>(duration.count()), degrees, {}, {}, motion::Ease::Linear};
    return {robot.file.name, {from, to}};
}

}  // namespace

JointAngles Robot::Pose(const PoseOptions& options)
{
    JointAngles pose;
    for (const robot::JointReading& joint : ReadPose(api::StateOf(impl_.get()), options))
        pose[joint.joint] = joint.degrees;
    return pose;
}

JointAngles Robot::PoseRadians(const PoseOptions& options)
{
    JointAngles pose;
    for (const robot::JointReading& joint : ReadPose(api::StateOf(impl_.get()), options))
        pose[joint.joint] = joint.radians;
    return pose;
}

// The turn comes first, since the targets are checked against the robot's joints as they are in
// this turn. Without a duration the targets go to MoveJoints in one step; with one they become a
// motion of two frames that takes the same checks and player as Robot::Play.
void Robot::Move(const JointAngles& degrees, const JointMoveOptions& options)
{
    api::RobotState& state = api::StateOf(impl_.get());
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    const robot::Robot& robot = state.Current();
    const std::optional<Milliseconds> duration = CheckMove(robot, degrees, options);
    if (!duration) {
        const robot::MoveReport moved = robot::MoveJoints(robot, use->lines, degrees, {options.speed});
        if (moved.refusal)
            api::ThrowRefusal(*moved.refusal);
        if (moved.failure)
            api::ThrowJointFailure(robot, *moved.failure);
        return;
    }
    const motion::JointMotion glide = Glide(robot, use->lines, degrees, *duration, options);
    // The motion's own rules are tested before CheckedRobotMotion reads anything on the lines.
    if (const auto problem = motion::CheckJointMotion(glide))
        api::ThrowRefusal(*problem);
    const robot::RobotMotion checked = api::CheckedRobotMotion(robot, use->lines, glide);
    std::size_t frame = 0;
    const robot::RobotPlayReport report =
            api::PlayChecked(state, use->lines, checked, {}, state.StopRequest(), {}, frame);
    // Move returns nothing that could tell of a stop, so a stopped glide is thrown. Robot::Play
    // reports the same end in its `stopped` field.
    state.ThrowIfStopped(report.end == robot::RobotPlayEnd::Stopped);
}

void Robot::MoveRadians(const JointAngles& radians, const JointMoveOptions& options)
{
    Move(api::DegreesOfRadians(radians), options);
}

}  // namespace torvane
