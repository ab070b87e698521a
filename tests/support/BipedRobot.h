#pragma once
// The robot file most robot tests stand on: a biped on two lines. Its ports
// stand for another computer's: every test puts the lines on its virtual
// servos for the run.
#include <string>

namespace torvane::test {

inline const std::string kBipedRobotFile = R"(torvane_robot: 1
name: biped
lines:
  legs: {port: /dev/serial/by-id/usb-0403_6001_A1B2C3-if00-port0, rate: 1250000}
  arms: {port: COM4, rate: 625000}
joints:
  left_knee:  {line: legs, id: 3, limits_deg: [-90, 10]}
  right_knee: {line: legs, id: 4, reverse: true}
  left_elbow: {line: arms, id: 1}
)";

// Four joints on two lines for the set-up from factory servos: left_elbow's
// ID is the factory's, so it needs the rate write alone.
inline const std::string kFourJointRobotFile = R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM4, rate: 1250000}
  arms: {port: COM5, rate: 625000}
joints:
  left_knee:   {line: legs, id: 3}
  right_knee:  {line: legs, id: 4}
  left_elbow:  {line: arms, id: 1}
  right_elbow: {line: arms, id: 2}
)";

}  // namespace torvane::test
