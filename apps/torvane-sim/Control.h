#pragma once
// The control lines of torvane-sim --control: a test (or a person) plugs a
// servo into a line, pulls it off and turns a free servo's shaft while the
// lines run. SimUsage() gives the commands, their answers and how servos are
// numbered (from 1 on each line, in the order of the command line or of the
// robot file). A servo is named by its number K on the one line of a run
// without a robot, and as LINE:K (or K, when the robot has one line) with one.
// Every line gets one answer line; a line that is refused changes nothing.
//
// Threads: beside the lines' own threads (each line locks itself), one
// control line at a time.
#include <cstddef>
#include <string>
#include <vector>

#include "sim/ServoLine.h"

namespace torvane::simapp {

// Longer control lines are refused unread.
constexpr std::size_t kMaxControlLine = 4096;

struct ControlledLine {
    std::string name;  // the robot's line; empty for the one line of a run without a robot
    sim::ServoLine* line;  // not owned; outlives the control
    std::vector<std::string> joints;  // by servo: the joint it is, "" (or missing) for none
};

// The answer to one control line (no newline in either); empty for a blank line.
std::string RunControlLine(const std::vector<ControlledLine>& lines, const std::string& text);
// The answer to a line longer than kMaxControlLine, of which `start` came.
std::string RefuseLongLine(const std::string& start);
// "torvane-sim: servo K: ID I at R bit/s, plugged in" (or "unplugged"), one
// per servo; "servo LINE:K" on a robot's lines, followed by " (joint NAME)"
// for a joint's servo.
std::vector<std::string> ServoListing(const std::vector<ControlledLine>& lines);

}  // namespace torvane::simapp
