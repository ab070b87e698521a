#pragma once
// Letting joints go on one line: the free request to each servo in turn, sent
// again at once while its answer is missed, until heard or silent by the
// core's rule (Silence.h); the line's memory forgets each servo asked. Stops
// at the first joint that fails.
//
// Threads: the line's (one thread per line). Time-outs: the line's rules.
#include <map>
#include <optional>
#include <string>

#include "robot/RobotLines.h"
#include "servo/Silence.h"

namespace torvane::robot {

struct FreedJoints {
    std::map<std::string, int> reported;  // joint -> the position its servo reported as it went free
    std::optional<JointFailure> failure;
};

// `joints`: servo ID -> joint name, all on `line`.
FreedJoints FreeJoints(const OpenRobotLine& line, const std::map<int, std::string>& joints,
                       servo::SilenceWatch& silence);

}  // namespace torvane::robot
