#pragma once
// How a robot's joints read in text and in JSON: angles in degrees by joint
// name, a joint's address, the limiters written, and the --joints list the
// robot commands take.
#include <string>
#include <vector>

#include "Output.h"
#include "torvane/Robot.hpp"

namespace torvane::cli {

// "left_knee,right_knee" into its names, each once, in the order given; an
// empty name ends with status 2 naming `option`. Whether each is a joint of
// the robot, the robot tells.
std::vector<std::string> JointNamesOf(const std::string& option, const std::string& text);

// "-30.0°"
std::string DegreesText(double degrees);
// `text` padded to `width` characters (a degree sign counts one), with a
// space after it at least: a column of a table.
std::string Padded(std::string text, std::size_t width);
// "left_knee (line legs, servo 3 at 1250000 bit/s)"
std::string JointText(const torvane::JointInfo& joint);
// {"joint": "left_knee", "line": "legs", "port": "COM9", "id": 3, "rate": 1250000}
Json JointJson(const torvane::JointInfo& joint);

// The joint of `name` in `joints`; nullptr when none is.
const torvane::JointInfo* JointNamed(const std::vector<torvane::JointInfo>& joints, const std::string& name);

// A result per joint: its limiters before and after, written or not, and its
// notes as warnings.
void ReportLimits(Output& output, const std::vector<torvane::JointInfo>& joints,
                  const std::vector<torvane::LimitsChange>& changes, bool dryRun);

}  // namespace torvane::cli
