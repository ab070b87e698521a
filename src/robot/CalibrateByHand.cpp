/*
 * Leads a person through calibrating a robot by moving its joints by hand. Session runs the steps
 * in a fixed order: warn and wait, read limiters and positions, take the zero pose, sample the
 * ranges unless only zeros are wanted, then record and perhaps write limits. Nothing is recorded
 * before all the answers are in, so leaving at an earlier step keeps no half calibration.
 */
#include "robot/CalibrateByHand.h"

#include "CalibrationRun.h"

namespace torvane::robot {
namespace {

// Serves one call of CalibrateByHand and holds references to the caller's objects, so it must not
// outlive that call.
class Session {
public:
    Session(const Robot& robot, RobotLines& lines, CalibrationConversation& conversation,
            const HandCalibrationRequest& request, const tasks::StopRequest& stop)
        : run_(robot, request.joints), lines_(lines), conversation_(conversation), request_(request), stop_(stop)
    {}

    HandCalibrationReport Run()
    {
        if (run_.ok())
            Steps();
        // Filled in on every path, so a run that was refused or stopped still returns its report.
        result_.calibration = run_.Report();
        return result_;
    }

private:
    // Each early return leaves the reason in the run's report or in result_, not in a return
    // value.
    void Steps()
    {
        conversation_.Tell("The servos of " + JointList() + " will go limp: a loaded joint sags.");
        if (!Await("Support the robot and press Enter", "before the joints were let go"))
            return;
        if (!run_.ReadLimiters(lines_) || !run_.ReadPositions(lines_))
            return;
        if (!Await("Pose the robot in its zero pose, press Enter", "before the zero pose was recorded"))
            return;
        const std::optional<JointPositions> zeros = run_.ReadPositions(lines_);
        if (!zeros)
            return;
        std::optional<JointRanges> ranges;
        if (!request_.zeroOnly) {
            conversation_.Tell("Move each joint through its whole range, press Enter when done");
            std::optional<Reply> reply;
            // Sampling lasts until EnterCame gives a reply. The reply is kept because ended input
            // also finishes the sampling, and it must be told apart from Enter.
            ranges = run_.SampleRanges(
                    lines_, &*zeros, [&] { return (reply = conversation_.EnterCame()).has_value(); },
                    [&](const std::vector<RangeRow>& rows) { conversation_.ShowRanges(rows); }, stop_);
            if (!ranges)
                return;
            if (!Replied(*reply, "before the ranges were recorded"))
                return;
        }
        // A null range pointer stands for a zero-only run.
        run_.Record(&*zeros, ranges ? &*ranges : nullptr);
        if (request_.writeLimits && !run_.Report().recorded.empty())
            result_.limits = WriteJointLimits(run_.Recorded(), lines_, {run_.RecordedJoints(), false});
    }

    bool Await(const std::string& prompt, const std::string& step)
    {
        return Replied(conversation_.AwaitEnter(prompt), step);
    }

    // Whether the run goes on after `reply`: not when the stop was asked or input ended.
    bool Replied(Reply reply, const std::string& step)
    {
        // Tested before the reply, so a stop that also ends the input is reported as a stop and
        // not as a refusal.
        if (tasks::StopAsked(stop_)) {
            run_.Report().stopped = true;
            return false;
        }
        if (reply == Reply::InputEnded) {
            result_.inputEnded = true;
            run_.Report().refusal = "input ended " + step + "; nothing was recorded";
            return false;
        }
        return true;
    }

    std::string JointList() const
    {
        std::string names;
        for (const std::string& joint : run_.Joints())
            names += (names.empty() ? "" : ", ") + joint;
        return names;
    }

    CalibrationRun run_;
    RobotLines& lines_;
    CalibrationConversation& conversation_;
    const HandCalibrationRequest& request_;
    const tasks::StopRequest& stop_;
    HandCalibrationReport result_;
};

}  // namespace

HandCalibrationReport CalibrateByHand(const Robot& robot, RobotLines& lines, CalibrationConversation& conversation,
                                      const HandCalibrationRequest& request, const tasks::StopRequest& stop)
{
    return Session(robot, lines, conversation, request, stop).Run();
}

}  // namespace torvane::robot
