#pragma once
// Several servos of one line at one rate, for the commands that address a
// group (move ID=POSITION..., pose, motion): ID lists as users type them,
// the rate they share, and the outcome of a group operation turned into the
// command's end.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Arguments.h"
#include "servo/motion/MotionLine.h"
#include "servo/tasks/LineOpening.h"

namespace torvane::cli {

// "17" into 17; nothing for what is no ID (0..31) as a user types it.
std::optional<int> IdOf(std::string_view text);

// "3,4,7-9" into 3, 4, 7, 8, 9 (sorted, each once); a wrong list ends with
// status 2 naming `option`.
std::vector<int> IdListOrFail(const std::string& option, const std::string& text);

// --rate when given; else the rate each servo answers at (a search per ID),
// which must be one rate for all.
int GroupRateOrFail(servo::OpenedLine& line, const CommonOptions& options, const std::vector<int>& ids);

// Every servo a scan finds (at --rate, or at each rate), which must share a rate.
std::vector<servo::ServoAddress> ScannedGroupOrFail(servo::OpenedLine& line, const CommonOptions& options);

// Ends the command when a check refused (status 2, nothing sent) or a servo
// failed (status 1, or 3 for the port).
void CheckLineOrFail(const servo::OpenedLine& line, int bitRate, const servo::motion::LineCheck& check);
void CheckGroupOrFail(const servo::OpenedLine& line, int bitRate, const servo::motion::GroupMoveResult& result);

}  // namespace torvane::cli
