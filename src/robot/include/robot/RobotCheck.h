#pragma once
// Whether a robot is in place on its lines: every joint's servo answers at
// its ID and rate and nowhere else on its line (no second servo with that ID
// at another rate), which servos on the lines are no joint, which joints are
// missing. The result is data; each front end words it.
//
// Each line is surveyed on its own thread: first the ID read at each rate
// (every servo answers it, so a rate where only the echo comes back holds no
// servo), then every ID at each rate that answered, as the line scan does
// (LineScan.h: faults of the line are told, never taken for missing servos).
// Only reads are sent. Afterwards each line is at its own rate.
//
// Stopping: `stop` is asked before every probe; a stopped check has
// `stopped` set and every joint NotChecked (the lines' surveys keep what was
// seen).
// `lines` are the robot's, opened from its file (RobotLines.h).
// Threads: one per line, joined before CheckRobot returns; `stop` is called
// on them. Time-outs: each line's rules (RobotLines.h).
#include <optional>
#include <string>
#include <vector>

#include "robot/Robot.h"
#include "robot/RobotLines.h"
#include "servo/session/LineScan.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::robot {

enum class JointState {
    InPlace,  // its servo answered at its ID and rate, and its ID nowhere else on the line
    Missing,  // nothing answered well at its ID and rate
    InTheWay,  // in place, but a second servo answers with its ID at another rate
    NotChecked,  // its line failed or the check was stopped before it was seen
};

struct JointCheck {
    std::string joint;
    std::string line;
    session::ServoAddress servo;  // where the robot file puts it
    JointState state = JointState::NotChecked;
    std::vector<session::ServoAddress> sameIdElsewhere;  // its ID answering at another rate
    std::optional<servo::Status> badAnswer;  // its address answered, but not well (short, garbled, ...)
};

struct LineSurvey {
    std::string line;
    std::string port;
    std::vector<session::FoundServo> found;  // every servo that answered, by rate then ID
    std::vector<session::ServoAddress> notJoints;  // those at no joint's address
    std::vector<session::BadProbe> badProbes;
    std::vector<int> ratesWithoutEcho;
    std::vector<session::RefusedRate> refusedRates;  // rates the port cannot run; not surveyed
    // Ok; NoEcho when a rate gave no echo; the port's failure that ended the survey.
    servo::Status status = servo::Status::Ok;
    int systemError = 0;

    bool failed() const;  // the port or the line failed: what it says is incomplete
};

struct RobotCheck {
    std::vector<JointCheck> joints;  // in the robot file's order
    std::vector<LineSurvey> lines;  // in the robot file's order
    bool stopped = false;

    bool AllInPlace() const;  // every joint in place, and no line failed
    bool LineFailed() const;
};

// One line surveyed as CheckRobot surveys each (notJoints left empty: that
// takes the robot); `stopped` is set when `stop` ended it.
LineSurvey SurveyRobotLine(const OpenRobotLine& line, const tasks::StopRequest& stop, bool& stopped);

RobotCheck CheckRobot(const Robot& robot, RobotLines& lines, const tasks::StopRequest& stop = {});

}  // namespace torvane::robot
