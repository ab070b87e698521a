/*
 * Drives one CalibrationRun per call, for a zero or for a range: limiters first, then the
 * measurement, and Record only with a measurement in hand. A run that stops early still returns
 * its report.
 */
#include "robot/HandCalibration.h"

#include "CalibrationRun.h"

namespace torvane::robot {

CalibrationReport RecordZero(const Robot& robot, RobotLines& lines, const std::vector<std::string>& joints)
{
    CalibrationRun run(robot, joints);
    if (!run.ok() || !run.ReadLimiters(lines))
        return run.Report();
    if (const std::optional<JointPositions> zeros = run.ReadPositions(lines))
        run.Record(&*zeros, nullptr);
    return run.Report();
}

CalibrationReport RecordRange(const Robot& robot, RobotLines& lines, const std::vector<std::string>& joints,
                              const std::function<bool()>& until, const RangeListener& listener,
                              const tasks::StopRequest& stop)
{
    CalibrationRun run(robot, joints);
    // Tested before ReadLimiters, the first step that is given the lines, and only while the run
    // is ok, so an earlier refusal keeps its own words.
    if (!until && run.ok())
        run.Report().refusal = "no end was given to the range (until): nothing was sent";
    if (!run.ok() || !run.ReadLimiters(lines))
        return run.Report();
    if (const std::optional<JointRanges> ranges = run.SampleRanges(lines, nullptr, until, listener, stop))
        run.Record(nullptr, &*ranges);
    return run.Report();
}

}  // namespace torvane::robot
