#pragma once
// How what the robot layer reports becomes a torvane::Error: a joint's
// failed exchange names the joint, its line and its servo; a line that did
// not open names the line; a bad robot or calibration file names the file
// and the field; a refusal (nothing was sent) is InvalidValue.
#include <optional>
#include <string>

#include "robot/CalibrationFile.h"
#include "robot/Robot.h"
#include "robot/RobotFile.h"
#include "robot/RobotLines.h"
#include "servo/Status.h"
#include "torvane/Error.hpp"

namespace torvane::api {

// The fields of `failure`'s exchange with its joint's servo; `problem`, when
// given, says what happened in place of the status's words.
ErrorFields JointFailureFields(const robot::Robot& robot, const robot::JointFailure& failure,
                               const std::string& problem = {});
[[noreturn]] void ThrowJointFailure(const robot::Robot& robot, const robot::JointFailure& failure,
                                    const std::string& problem = {});
// A failure of a line itself (no echo, the port gone), not of a joint.
ErrorFields LineFailureFields(const std::string& line, const std::string& port, servo::Status status, int systemError,
                              const std::string& problem = {});

[[noreturn]] void ThrowLinesNotOpened(const robot::LinesOpening& opening);
[[noreturn]] void ThrowRobotFileError(const robot::RobotFileError& error);
[[noreturn]] void ThrowCalibrationError(const robot::CalibrationError& error);
// Whether the robot layer refused because a joint's block fails the
// check-word guard (its sentence says so in the words every front end shares).
bool IsCheckWordsRefusal(const std::string& refusal);
// InvalidValue: `refusal`, ending "nothing was sent" (added when it does not
// say so), naming `joint` when given; Refused (status "check-words") for a
// block that fails the check-word guard.
[[noreturn]] void ThrowRefusal(const std::string& refusal, const std::string& joint = {});
// Throws for a joint name the robot lacks; nothing is sent.
void CheckJointNames(const robot::Robot& robot, const std::vector<std::string>& names);

}  // namespace torvane::api
