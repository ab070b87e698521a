// Robot::Play and Robot::RecordFrame: motions by joint names on the robot.
#include <limits>

#include "CoreJointMotion.h"
#include "RobotErrors.h"
#include "RobotImpl.h"
#include "RobotPlaying.h"
#include "Throw.h"
#include "robot/PoseRecording.h"
#include "torvane/Robot.hpp"

namespace torvane {
namespace {

// The targets last sent are converted to degrees with each joint's calibration, so this has to run
// while the call still has its turn and the robot is the one the motion was resolved for. The same
// condition lets JointNamed be dereferenced without a test.
RobotPlayReport PublicReport(const robot::Robot& robot, const robot::RobotPlayReport& played, std::size_t frame)
{
    RobotPlayReport report;
    report.stopped = played.end == robot::RobotPlayEnd::Stopped;
    report.frame = frame;
    for (const robot::LinePlay& line : played.lines)
        report.lines.push_back({line.line, line.ticks, line.overruns, line.skipped});
    report.misses = played.misses;
    for (const auto& [joint, target] : played.lastSent)
        report.lastSent[joint] = robot::DegreesOf(*robot.JointNamed(joint), target);
    report.elapsed = played.elapsed;
    report.planned = played.planned;
    return report;
}

}  // namespace

RobotPlayReport Robot::Play(const JointMotion& motion, const PlayOptions& options)
{
    api::RobotState& state = api::StateOf(impl_.get());
    const motion::PlayOptions played{options.hz, options.tempo, options.loops, options.freeAtEnd};
    // Tested before the turn is taken, so a wrong option is refused at once even while another
    // call runs.
    if (const auto problem = motion::PlayOptionProblem(played))
        api::ThrowInvalidArgument(problem->option, problem->value, problem->problem);
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    const robot::Robot& robot = state.Current();
    const robot::RobotMotion checked = api::CheckedRobotMotion(robot, use->lines, api::CoreJointMotion(motion));
    // By now the motion has been resolved and its targets checked on the lines, so a dry run
    // raises the same refusals as a real play. The report it returns is empty.
    if (options.dryRun)
        return {};
    const tasks::StopRequest robotStop = state.StopRequest();
    // Either source ends the play: the caller's stop for this play, or the robot's own, which
    // includes Close(). Capturing by reference is enough because PlayChecked returns only once the
    // play has ended.
    const auto stop = [&] { return tasks::StopAsked(options.stop) || robotStop(); };
    robot::RobotPlayListener listener;
    listener.frameStarted = options.frameStarted;
    std::size_t frame = 0;
    const robot::RobotPlayReport report = api::PlayChecked(state, use->lines, checked, played, stop, listener, frame);
    return PublicReport(robot, report, frame);
}

JointFrame Robot::RecordFrame(const std::filesystem::path& path, const RecordFrameOptions& options)
{
    api::RobotState& state = api::StateOf(impl_.get());
    const auto ms = options.duration.count();
    // RecordPose takes the time as an int, so a count above 2147483647 is refused here along with
    // zero and negative ones; the cast below then loses nothing.
    if (ms <= 0 || ms > std::numeric_limits<int>::max())
        api::ThrowInvalidArgument("duration", std::to_string(ms) + "ms", "a frame lasts above 0 ms; nothing was sent");
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    const robot::Robot& robot = state.Current();
    api::CheckJointNames(robot, options.joints);
    const robot::PoseRecord record =
            robot::RecordPose(robot, use->lines, path, {options.joints, static_cast<int>(ms), options.name});
    // The frame is returned only if none of three things happened: a refusal, a joint that failed
    // while the pose was read, or a frame that was read but not saved.
    if (record.refusal)
        api::ThrowFileError(*record.refusal);
    if (record.pose.failure)
        api::ThrowJointFailure(robot, *record.pose.failure, {});
    if (record.notSaved)
        api::ThrowFileError(*record.notSaved);
    return api::PublicJointFrame(record.frame);
}

}  // namespace torvane
