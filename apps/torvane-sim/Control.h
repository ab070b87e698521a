#pragma once
// The control lines of torvane-sim --control: a test (or a person) plugs a
// servo into the line, pulls it off and turns a free servo's shaft while the
// line runs. SimUsage() gives the commands, their answers and how servos are
// numbered (from 1, in the order of the command line). Every line gets one
// answer line; a line that is refused changes nothing.
//
// Threads: beside the line's own thread (the line locks itself), one control
// line at a time.
#include <cstddef>
#include <string>
#include <vector>

#include "sim/ServoLine.h"

namespace torvane::simapp {

// Longer control lines are refused unread.
constexpr std::size_t kMaxControlLine = 4096;

// The answer to one control line (no newline in either); empty for a blank line.
std::string RunControlLine(sim::ServoLine& line, const std::string& text);
// The answer to a line longer than kMaxControlLine, of which `start` came.
std::string RefuseLongLine(const std::string& start);
// "torvane-sim: servo K: ID I at R bit/s, plugged in" (or "unplugged"), one per servo.
std::vector<std::string> ServoListing(const sim::ServoLine& line);

}  // namespace torvane::simapp
