#pragma once
// A robot's lines, open: each line of the robot file through the tasks'
// OpenLine (LineOpening.h) on its port, or on the port a run puts it on
// (`legs=COM7`: the same file serves another computer and the virtual servo,
// and is never rewritten), at its rate, with its echo seen.
//
// Two lines that name one adapter under two names (COM9 and its /dev/pts/5, a
// by-id link and /dev/ttyUSB0, a port-map link) are refused: the devices are
// compared, not the names. Each port is claimed for this program alone when it
// opens, so the second name of an adapter finds it busy; the device it leads
// to (through the same path checks as the open) is then compared with the
// devices of the lines already open.
//
// Every failure comes as data naming the line, and closes what was opened:
// an override naming no line of the robot or no port, a port that cannot be opened (the
// tasks' words: permission, busy, missing), one adapter named by two lines, a
// rate the port cannot run, or no echo (the wiring or the power, not a servo).
// The echo is seen with one ID read at the line's rate: every servo answers it
// and none changes.
//
// Threads: each line is used as its session says (ServoSession.h); the robot
// operations drive several lines from one thread each. Time-outs: the line's
// rules (the fast style, or the fixed time-out asked for).
// Ownership: RobotLines owns its lines; destroying it closes their ports.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "robot/RobotFile.h"
#include "servo/PosixPort.h"
#include "servo/Status.h"
#include "servo/motion/TargetMemory.h"
#include "servo/tasks/LineOpening.h"

namespace torvane::robot {

using PortOverrides = std::map<std::string, std::string>;  // line name -> port, for one run

struct LinesRequest {
    PortOverrides ports;
    std::filesystem::path portMapDirectory = servo::DefaultPortMapDirectory();
    std::optional<std::chrono::milliseconds> timeout;  // replaces the waits derived from wire time
};

struct OpenRobotLine {
    std::string name;
    int bitRate = 0;
    std::unique_ptr<tasks::OpenedLine> opened;
    // The last target sent to each servo of the line by any robot operation,
    // forgotten when it is let go; for as long as the line is open.
    std::unique_ptr<motion::TargetMemory> targets = std::make_unique<motion::TargetMemory>();
};

class RobotLines {
public:
    explicit RobotLines(std::vector<OpenRobotLine> lines) : lines_(std::move(lines)) {}

    // In the robot file's order.
    const std::vector<OpenRobotLine>& All() const { return lines_; }
    // The open line of that name; nullptr for a name the robot lacks.
    const OpenRobotLine* Named(const std::string& line) const;

private:
    std::vector<OpenRobotLine> lines_;
};

enum class LinesProblem {
    None,
    BadOverride,  // a port put on a line the robot lacks, or no port name (status InvalidValue)
    OpenFailed,
    SameAdapter,
    RateRefused,
    NoEcho,
};

struct LinesOpening {
    std::optional<RobotLines> lines;  // set when every line is open
    LinesProblem problem = LinesProblem::None;
    std::string line;  // the line that failed, or the override's
    std::string port;  // the port it was given
    std::string otherLine;  // SameAdapter: the open line whose adapter it names
    // BadOverride: InvalidValue; OpenFailed, SameAdapter: PortError; RateRefused, NoEcho: the port's or the ID read's.
    servo::Status status = servo::Status::Ok;
    int systemError = 0;
    std::string message;  // for the user: "line arms (COM4): ..."

    bool ok() const { return lines.has_value(); }
};

LinesOpening OpenRobotLines(const RobotFile& robot, const LinesRequest& request);

// What failed on a joint's line, for Pose and Move reports.
struct JointFailure {
    std::string joint;
    std::string line;
    std::string port;
    servo::Status status = servo::Status::Ok;
    int systemError = 0;
};

}  // namespace torvane::robot
