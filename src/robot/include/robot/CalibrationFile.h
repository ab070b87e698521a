#pragma once
// The calibration file: each joint's zero and range, recorded by hand
// calibration, in JSON beside the robot file. The program alone writes it:
//
//   {"torvane_calibration": 1,
//    "joints": {"left_knee": {"zero": 7480, "low": 4800, "high": 10100,
//                             "when": "2024-05-01T10:00:00Z",
//                             "robot": "biped", "line": "legs", "id": 3, "rate": 1250000}}}
//
// Positions are servo units (zero within low..high, each within 1..16383);
// `when` is UTC, ISO-8601. robot, line, ID and rate say which servo was
// calibrated: a servo has no serial number, so a servo swapped for another at
// the same address cannot be told; an entry made for another robot (by name)
// or another address is reported and not applied. A joint without an entry
// is uncalibrated.
//
// A file is refused whole (CalibrationError naming the file and the field),
// never half applied.
//
// Pure values and functions; any thread.
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "robot/RobotFile.h"

namespace torvane::robot {

inline constexpr int kCalibrationVersion = 1;
inline constexpr std::size_t kLargestCalibrationFile = 1024 * 1024;

struct ServoIdentity {
    std::string robot;
    std::string line;
    int id = 0;
    int bitRate = 0;

    bool operator==(const ServoIdentity&) const = default;
};

struct JointCalibration {
    int zero = 0;
    int low = 0;
    int high = 0;
    std::string when;  // "2024-05-01T10:00:00Z"
    ServoIdentity servo;

    bool operator==(const JointCalibration&) const = default;
};

using Calibrations = std::map<std::string, JointCalibration>;  // by joint name

class CalibrationError : public std::runtime_error {
public:
    // "biped.calibration.json: joints.left_knee.zero: 20000 is outside 1..16383"
    CalibrationError(std::filesystem::path file, std::string field, const std::string& why);

    const std::filesystem::path& file() const { return file_; }
    const std::string& field() const { return field_; }

private:
    std::filesystem::path file_;
    std::string field_;
};

// `file` is the path messages name.
Calibrations ParseCalibration(const std::string& text, const std::filesystem::path& file);
// Pretty JSON with a final newline, joints by name.
std::string CalibrationText(const Calibrations& calibrations);

// "2024-05-01T10:00:00Z"
std::string UtcTimestamp(std::chrono::system_clock::time_point when);

// What identifies the joint's servo in this robot file now.
ServoIdentity IdentityOf(const RobotFile& robot, const JointDeclaration& joint);

struct AppliedCalibration {
    Calibrations applied;  // by joint: the entries that fit the robot as it is
    // One sentence per entry that does not fit: "left_knee: calibrated for
    // servo 3 at 625000 bit/s on line arms, but the robot file has ...: not applied".
    std::vector<std::string> notApplied;
};

// The entries of `calibrations` that fit `robot`: its name and each joint's
// line, ID and rate as they are. Entries of joints the robot lacks are left
// out silently (a joint taken out of the file).
AppliedCalibration ApplyCalibration(const RobotFile& robot, const Calibrations& calibrations);

}  // namespace torvane::robot
