#pragma once
// One hand calibration from start to end, in steps (HandCalibration.h and
// CalibrateByHand.h put them together): the joints chosen, the calibration
// file locked and read for the whole run, each joint's limiters read, the
// positions read by the free request, the ranges sampled round by round, and
// at last the joints recorded into the file.
//
// Each step returns whether the run goes on; once it does not, Report() says
// why (a refusal, a failure, the stop). Nothing reaches the file before
// Record.
//
// Threads: the caller's, and one per line for the reads (LineCrew.h).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LineCrew.h"
#include "robot/CalibrationStore.h"
#include "robot/HandCalibration.h"
#include "robot/RobotLines.h"
#include "servo/Limiters.h"
#include "servo/Silence.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::robot {

using JointPositions = std::map<std::string, int>;  // joint name -> position
using JointRanges = std::map<std::string, servo::LimiterRange>;

class CalibrationRun {
public:
    // Chooses the joints, takes the lock, reads the file under it (refused
    // when it is bad or holds another robot's calibration).
    CalibrationRun(const Robot& robot, const std::vector<std::string>& joints);
    ~CalibrationRun();
    CalibrationRun(const CalibrationRun&) = delete;
    CalibrationRun& operator=(const CalibrationRun&) = delete;

    bool ok() const { return !report_.refusal && !report_.failure && !report_.stopped; }
    CalibrationReport& Report() { return report_; }

    // Block reads only; a garbled block is refused.
    bool ReadLimiters(const RobotLines& lines);
    // The free request to every joint: where each is now. A missed answer is
    // asked again at once, until the servo counts as silent (Silence.h); the
    // lines' memory of last targets forgets each joint.
    std::optional<JointPositions> ReadPositions(const RobotLines& lines);
    // Rounds of ReadPositions, at most one per kRangeRoundPeriod, each told to
    // `listener` with angles from `zeros` (none: each joint's zero now),
    // until `until` says enough; `stop` ends it with nothing recorded.
    std::optional<JointRanges> SampleRanges(const RobotLines& lines, const JointPositions* zeros,
                                            const std::function<bool()>& until, const RangeListener& listener,
                                            const tasks::StopRequest& stop);
    // Each joint with its new zero, its new range, or both (what is not given
    // is kept), checked, then written into the file.
    void Record(const JointPositions* zeros, const JointRanges* ranges);

    // The joints chosen, in file order.
    std::vector<std::string> Joints() const;
    // The robot with what Record wrote applied.
    Robot Recorded() const;
    std::vector<std::string> RecordedJoints() const;

private:
    std::optional<JointPositions> ReadPositions(const RobotLines& lines, LineCrew& crew);

    std::unique_ptr<CalibrationLock> lock_;
    Robot current_;  // as the file holds it under the lock
    std::vector<const Joint*> joints_;  // into current_, in file order
    JointRanges limiters_;
    std::vector<servo::SilenceWatch> silence_;  // by line, for the whole run
    CalibrationReport report_;
};

}  // namespace torvane::robot
