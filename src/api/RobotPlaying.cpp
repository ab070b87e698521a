/*
 * Resolves a motion by joint names for one robot, plays it, and turns the outcomes a caller cannot
 * use into exceptions. The caller takes its turn first and holds it across both steps, so the
 * calibration the targets were checked with is still the one in force when they are played. A play
 * that was stopped comes back as a report, unless the robot was closed.
 */
#include "RobotPlaying.h"

#include <atomic>

#include "RobotErrors.h"
#include "Throw.h"
#include "servo/Silence.h"

namespace torvane::api {

robot::RobotMotion CheckedRobotMotion(const robot::Robot& robot, robot::RobotLines& lines,
                                      const motion::JointMotion& motion)
{
    robot::MotionResolution resolved = robot::ResolveJointMotion(robot, motion);
    if (!resolved.ok())
        ThrowFileError(*resolved.refusal);
    // Resolving needs only the robot's description; this step uses the lines. A failed read is
    // reported before a refusal.
    const robot::MotionCheck check = robot::CheckRobotMotion(robot, lines, *resolved.motion);
    if (check.failure)
        ThrowJointFailure(robot, *check.failure);
    if (check.refusal)
        ThrowRefusal(*check.refusal);
    return std::move(*resolved.motion);
}

robot::RobotPlayReport PlayChecked(RobotState& state, robot::RobotLines& lines, const robot::RobotMotion& motion,
                                   const motion::PlayOptions& options, const std::function<bool()>& stop,
                                   const robot::RobotPlayListener& listener, std::size_t& frame)
{
    // Atomic because the callback that writes it can run on a line's thread, while this thread
    // reads it after the play.
    std::atomic<std::size_t> started{0};
    // A copy, so that whatever else the listener holds is kept while its frame callback is
    // wrapped.
    robot::RobotPlayListener heard = listener;
    heard.frameStarted = [&](std::size_t index, int loop, std::chrono::nanoseconds sinceStart) {
        started.store(index);
        if (listener.frameStarted)
            listener.frameStarted(index, loop, sinceStart);
    };
    const robot::RobotPlayReport report = robot::PlayRobotMotion(motion, lines, options, stop, heard);
    frame = started.load();
    const auto& frames = motion.source.frames;
    // The failure carries its own frame, which takes precedence over the one started last.
    if (report.failure)
        frame = report.failure->frame;
    const std::string during =
            " during " + motion::FrameNaming(frame, frame < frames.size() ? frames[frame].name : std::string());
    // Comes before the failure test, so a line that fails while the robot is being closed is
    // reported as the closing. A play that reached its end is still returned as done.
    if (report.end != robot::RobotPlayEnd::Done && state.Closed())
        ThrowRobotClosed(state.name, during);
    if (report.failure) {
        const robot::JointFailure& failure = report.failure->joint;
        ErrorFields fields =
                JointFailureFields(state.Current(), failure,
                                   servo::DescribeTickFailure(failure.status, failure.systemError) + during +
                                           "; the other joints hold their last targets, nothing was freed");
        fields.frame = frame;
        ThrowError(std::move(fields));
    }
    return report;
}

}  // namespace torvane::api
