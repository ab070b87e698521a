#pragma once
// The robot file: a robot's lines (each a port and the one rate of every
// servo on it) and its joints by name, in YAML that people write and comment
// by hand; the program never rewrites it.
//
//   torvane_robot: 1
//   name: biped
//   lines:
//     legs: {port: /dev/serial/by-id/usb-0403_6001_A1B2C3-if00-port0, rate: 1250000}
//     arms: {port: COM4, rate: 625000}
//   joints:
//     left_knee:  {line: legs, id: 3, limits_deg: [-90, 10]}
//     right_knee: {line: legs, id: 4, reverse: true}
//     left_elbow: {line: arms, id: 1}
//   rest_deg: {left_knee: 0, right_knee: 0}      # optional
//   calibration: biped.calibration.json          # optional
//
// A file is refused whole, before anything uses it, by a RobotFileError that
// names the file, the line of text and the field: an unknown version or
// field, a missing one, a joint on a line the file does not have, an ID that
// is not a plain integer within 0..31 ("3", 3.0, 0x03 and 03 are refused),
// two joints with one ID on one line, limits outside -135..135 or not low <
// high, a joint or line name that is not [a-z][a-z0-9_]* of at most 32
// characters (names end up in name=value arguments and JSON keys), reverse
// other than true/false, a rate none of the three, a rest angle outside its
// joint's limits; and what StrictYaml.h refuses of the text (duplicate keys,
// anchors, aliases, merge keys, tags, several documents, tabs, bytes that are
// not UTF-8, nesting too deep). A file over 1 MiB is not read.
//
// Pure values and functions, apart from LoadRobotFile (a read through the
// platform's path checks: a regular file, never a FIFO or a device); any
// thread.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace torvane::robot {

inline constexpr int kRobotFileVersion = 1;
inline constexpr std::size_t kLargestRobotFile = 1024 * 1024;
inline constexpr std::size_t kLongestName = 32;  // joint and line names
inline constexpr std::size_t kLongestRobotName = 64;
inline constexpr double kWidestAngle = 135.0;  // degrees either side of the centre

struct DegreeRange {
    double low;
    double high;

    bool operator==(const DegreeRange&) const = default;
};

struct RobotLine {
    std::string name;
    std::string port;  // as written: "COM4", a device path, a by-id link
    int bitRate;
};

struct JointDeclaration {
    std::string name;
    std::string line;
    int id;
    bool reverse = false;
    std::optional<DegreeRange> limitsDeg;
};

struct JointAngle {
    std::string joint;
    double degrees;
};

struct RobotFile {
    std::filesystem::path path;  // where it was read from
    std::string name;
    std::vector<RobotLine> lines;  // in file order
    std::vector<JointDeclaration> joints;  // in file order
    std::optional<std::vector<JointAngle>> restDeg;  // in file order
    std::optional<std::filesystem::path> calibration;  // as written, relative to the file's folder

    const RobotLine* LineNamed(const std::string& line) const;
    const JointDeclaration* JointNamed(const std::string& joint) const;
};

class RobotFileError : public std::runtime_error {
public:
    // "biped.yaml:7: joints.left_knee.id: \"3\" is not a plain integer (write 3)"
    RobotFileError(std::filesystem::path file, int line, std::string field, const std::string& why);

    const std::filesystem::path& file() const { return file_; }
    int line() const { return line_; }  // from 1; 0 where no line applies
    const std::string& field() const { return field_; }  // "joints.left_knee.id"; empty for the whole file

private:
    std::filesystem::path file_;
    int line_;
    std::string field_;
};

// `file` is the path messages name.
RobotFile ParseRobotFile(const std::string& text, const std::filesystem::path& file);
RobotFile LoadRobotFile(const std::filesystem::path& path);

// [a-z][a-z0-9_]*, at most kLongestName characters.
bool IsJointName(const std::string& name);

// Where the robot's calibration lives: its `calibration:` relative to the
// robot file's folder, else beside it as <stem>.calibration.json
// (biped.yaml: biped.calibration.json).
std::filesystem::path CalibrationPathOf(const RobotFile& robot);

}  // namespace torvane::robot
