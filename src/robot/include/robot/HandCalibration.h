#pragma once
// Calibrating joints by hand, for a program with its own interface: the
// person poses the robot and moves its joints, and the servos, free, report
// where their shafts are (the free request is the only way the line tells a
// position without moving a servo, so every joint recorded goes limp).
//
// RecordZero records where each joint is now as its zero, keeping its range
// (uncalibrated: its servo's limiters). RecordRange reads the joints again
// and again, telling `listener` after every round, until `until` says
// enough, and records the lowest and highest position each reached, keeping
// its zero (uncalibrated: 7500). CalibrateByHand.h runs both with a person.
//
// Each takes the calibration file's lock for its run (a second calibration
// of the robot at the same time is refused), works from the file as it is
// under the lock, and replaces it atomically with the joints recorded put in
// and every other entry kept (CalibrationStore.h); per joint: zero, low,
// high, when, and the servo's identity (robot name, line, ID, rate). A zero
// outside its range or outside its servo's limiters is refused for that
// joint (the others are recorded); a range past the limiters is recorded
// with a warning (the servo stops at its limiters whenever it holds its
// shaft). A file holding another robot's calibration is refused before
// anything is sent: the two robots would overwrite each other's joints.
//
// A free request whose answer is missed is sent again at once, until the
// servo counts as silent (Silence.h); the lines' memory of last targets
// forgets each joint read, as a free request does.
//
// `lines` are the robot's, opened from its file (RobotLines.h). Threads: one
// per line for the whole run, joined before it returns; `until`, `listener`
// and `stop` are called on the caller's thread between rounds. Time-outs:
// each line's rules; rounds start at most every kRangeRoundPeriod.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "robot/CalibrationFile.h"
#include "robot/Robot.h"
#include "robot/RobotLines.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::robot {

inline constexpr std::chrono::milliseconds kRangeRoundPeriod{20};

// One joint in the live table of a range being recorded.
struct RangeRow {
    std::string joint;
    int position = 0;  // now
    double degrees = 0;  // now, from the zero the calibration works with
    int low = 0;  // the lowest and highest positions so far
    int high = 0;
    double lowDegrees = 0;  // the angles of low and high, lowDegrees below highDegrees
    double highDegrees = 0;
};

// Called after every round with every joint recorded, in file order.
using RangeListener = std::function<void(const std::vector<RangeRow>&)>;

struct RecordedJoint {
    std::string joint;
    JointCalibration calibration;  // as written into the file
};

struct CalibrationReport {
    std::filesystem::path file;  // the calibration file
    std::vector<RecordedJoint> recorded;  // written into the file, in file order
    // One sentence per joint refused, each kept as the file had it: "left_knee:
    // zero 9000 is outside its range 4800..8000: not recorded".
    std::vector<std::string> refused;
    // "left_knee: its range 3000..11800 goes past its servo's limiters 3500..11500 (limit-low..limit-high)"
    std::vector<std::string> warnings;
    // Entries of the file that do not fit the robot as it is (ApplyCalibration):
    // kept in the file, not applied.
    std::vector<std::string> notApplied;
    std::vector<std::string> freed;  // the joints whose servos were let go, in file order
    // Nothing was recorded: an unknown joint, the lock held by another
    // calibration, a bad file or another robot's, a garbled block, input ended.
    std::optional<std::string> refusal;
    std::optional<JointFailure> failure;  // an exchange failed: nothing was recorded
    bool stopped = false;  // the stop request: nothing was recorded

    bool ok() const { return !refusal && !failure && !stopped && refused.empty(); }
};

// `joints`: none for every joint. `until` is asked after every round of
// RecordRange; true ends it (an empty one is refused).
CalibrationReport RecordZero(const Robot& robot, RobotLines& lines, const std::vector<std::string>& joints);
CalibrationReport RecordRange(const Robot& robot, RobotLines& lines, const std::vector<std::string>& joints,
                              const std::function<bool()>& until, const RangeListener& listener = {},
                              const tasks::StopRequest& stop = {});

}  // namespace torvane::robot
