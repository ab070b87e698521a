#pragma once
// The lines torvane-sim plays, worked out before any port is made: the one
// line of its options, or with --robot one line per line of the robot file.
//
// A robot's line has its joints' servos plugged in, in the file's order, each
// at its joint's ID and at the line's rate with the block of a servo from the
// factory (the file's reverse and limits belong to the robot, not to the
// servo). A line that --factory names has those servos instead, unplugged: the
// robot before its set-up. A line whose port is a COMn name (in any case, as
// torvane takes it) keeps that name in the port-map directory; any other port
// (a device path, a by-id link) gets the next free COMn, and the command
// line's --line overrides say where it went.
//
// Pure: reads nothing; any thread.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SimArguments.h"
#include "robot/RobotFile.h"
#include "sim/ServoLine.h"

namespace torvane::simapp {

struct LinePlan {
    std::string name;  // the robot's line; empty without --robot
    sim::LineOptions options;  // portName: the COMn to claim; empty for the next free one
    std::vector<std::string> joints;  // by servo: the joint it is, "" for a factory servo
};

// A robot file and options that do not go together (a usage error).
class PlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one line of a run without --robot.
LinePlan PlanOneLine(const SimArguments& arguments);
// One line per line of `robot`, in its order; throws PlanError naming the
// file and the line when a --factory names no line of the robot, two lines
// name one port, or a line would have no servo.
std::vector<LinePlan> PlanRobotLines(const robot::RobotFile& robot, const SimArguments& arguments);

// "COM4" for "COM4" or "com4"; nullopt for any other port.
std::optional<std::string> PortMapName(const std::string& port);

}  // namespace torvane::simapp
