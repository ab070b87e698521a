#pragma once
// A robot calibrated by hand with a person, step by step through a
// conversation (Conversation.h), as the command line runs it:
//
//  1. it says the robot will go limp and waits for Enter (nothing is sent
//     before);
//  2. frees the joints' servos;
//  3. "pose the robot in its zero pose, press Enter": records each zero;
//  4. unless zero only: "move each joint through its whole range, press
//     Enter when done", showing a live table (joint, angle, low, high) after
//     every round, and records the ranges;
//  5. writes the calibration file as HandCalibration.h says, zero and range
//     of each joint together (a zero outside its new range refused);
//  6. on request, writes each joint's new range into its servo's limiters
//     (JointLimits.h).
// The calibration file is locked from the first step to the last. Input
// ending, the stop request or a failing exchange end it with nothing
// recorded; the servos freed stay free.
//
// Threads: the caller's, and one per line for each round (HandCalibration.h).
// Time-outs: each line's rules; the conversation waits as long as the person
// takes.
#include <optional>
#include <string>
#include <vector>

#include "robot/Conversation.h"
#include "robot/HandCalibration.h"
#include "robot/JointLimits.h"
#include "robot/Robot.h"
#include "robot/RobotLines.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::robot {

class CalibrationConversation : public Conversation {
public:
    // Whether Enter came, or input ended, since the last line told, without
    // waiting: empty while neither did.
    virtual std::optional<Reply> EnterCame() = 0;
    // The live table of the range step, given anew after every round.
    virtual void ShowRanges(const std::vector<RangeRow>& rows) = 0;
};

struct HandCalibrationRequest {
    std::vector<std::string> joints;  // none: every joint
    bool zeroOnly = false;  // record the zeros, keep the ranges
    bool writeLimits = false;  // at the end, the new ranges into the servos' limiters
};

struct HandCalibrationReport {
    CalibrationReport calibration;
    std::optional<LimitsReport> limits;  // when asked for and the calibration recorded joints
    bool inputEnded = false;  // its refusal says at which step

    bool ok() const { return calibration.ok() && (!limits || limits->ok()); }
};

HandCalibrationReport CalibrateByHand(const Robot& robot, RobotLines& lines, CalibrationConversation& conversation,
                                      const HandCalibrationRequest& request, const tasks::StopRequest& stop = {});

}  // namespace torvane::robot
