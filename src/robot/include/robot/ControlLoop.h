#pragma once
// A control loop a program or a framework drives: Activate once, then Write
// a tick of joint targets and Read what the joints reported, as often as the
// program's own loop runs, then Deactivate.
//
// Activate opens the robot's lines (RobotLines.h), or takes the lines its
// caller holds open, checks that every joint is in place (RobotCheck.h), and
// takes the robot to a start pose without a jump. The start pose is the caller's, else the robot file's rest_deg, else
// the activation is refused; it must give every joint an angle. Before
// anything is sent, each joint's limiters (its block) and live speed (the
// speed read, which the servo answers with its live value) are read, and
// every start target is checked (Joint.h). Then, line by line at
// once: each joint's live speed is set to a gentle value, the start pose is
// sent, the joints are asked where they are (a position command answers with
// the position) until each has arrived within kArrivedWithin of its target,
// and each live speed is put back as it was read. A joint gets at most the
// time its whole range takes at the gentle speed (ArrivalBound), plus
// kArrivalMargin; one that has not arrived by then fails the activation,
// named, with the speeds put back. Activate sends no free request: a loaded
// joint would sag. Reading where the joints are before the start pose by
// letting them go (`readByFreeing`) is the caller's choice, and does let a
// loaded joint sag; each joint's bound is then the time its own way to the
// start pose takes.
//
// Write sends one tick: one position command per joint given, its target
// checked first (none is sent when one is refused), the lines at once, each
// on a thread of its own that stays while the loop is active (LineCrew.h). A
// missed answer is tolerated (the next tick sends the joint its target
// again); a joint silent by the core's rule (Silence.h), or a failing
// exchange, fails the Write, naming the joint. Read gives the positions the
// latest answers reported and how old each is; it sends nothing. Every target
// sent updates its line's memory of last targets.
//
// Deactivate holds (nothing is sent: each servo keeps its last target) or,
// when asked, lets every joint go; then the lines it opened close (the
// caller's stay open). Destroying an active loop holds.
//
// Threads: one caller at a time (Activate, Write, Read and Deactivate are not
// to be called at once); the loop's own threads run the lines. Ownership: the
// lines a caller gives Activate stay the caller's, and must outlive the
// activation (until Deactivate or the loop's end); no one else may use them
// meanwhile. Time-outs:
// each line's rules; Activate's wait is bounded as above, and asks `stop`
// between two rounds of questions.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "robot/JointMove.h"
#include "robot/Pose.h"
#include "robot/Robot.h"
#include "robot/RobotCheck.h"
#include "robot/RobotLines.h"
#include "servo/Limiters.h"
#include "servo/Port.h"
#include "servo/Silence.h"

namespace torvane::robot {

inline constexpr int kGentleSpeed = 20;
// Whether a joint has arrived: within this many units of its target (about a degree).
inline constexpr int kArrivedWithin = 30;
inline constexpr std::chrono::milliseconds kArrivalMargin{1000};

// The longest a servo at live `speed` (1..127) takes to cross `units`: a
// servo is taken to move at least speed / 16 units a millisecond (at 127,
// 8 units a millisecond, its whole travel of 8000 units in a second).
std::chrono::milliseconds ArrivalBound(int units, int speed);

struct ActivateRequest {
    std::optional<JointTargets> start{};  // degrees by joint; empty: the robot file's rest_deg
    LinesRequest lines{};  // ports for this run, the port-map directory, a fixed time-out
    int gentleSpeed = kGentleSpeed;  // 1..127, the live speed the start pose is taken at
    bool readByFreeing = false;  // free each joint first to read where it is: a loaded joint sags
    tasks::StopRequest stop{};
};

enum class ActivateProblem {
    None,
    Refused,  // nothing was sent: already active, no start pose, a joint or a target refused
    LinesFailed,  // the lines did not open (`opening` says why)
    NotInPlace,  // a joint is missing or in the way (`check`), or the check was stopped
    ExchangeFailed,  // an exchange with a joint failed (`failure`)
    NotArrived,  // a joint did not reach its start target in its time (`joint`)
    Stopped,  // the stop request ended it while the joints went to the start pose
};

struct ActivateReport {
    ActivateProblem problem = ActivateProblem::None;
    std::string message;  // for the user, naming the line or the joint
    std::optional<LinesOpening> opening;  // LinesFailed
    std::optional<RobotCheck> check;  // NotInPlace
    std::optional<JointFailure> failure;  // ExchangeFailed
    std::string joint;  // NotArrived: the first, in file order
    std::vector<JointReading> before;  // readByFreeing: where each joint was
    bool speedsRestored = false;  // once the speeds were set: each was put back as it was read

    bool ok() const { return problem == ActivateProblem::None; }
};

struct WriteReport {
    std::optional<std::string> refusal;  // nothing was sent
    std::optional<JointFailure> failure;  // the first joint, in file order, whose exchange failed
    std::vector<std::string> missed;  // joints whose answer this tick missed (tolerated)

    bool ok() const { return !refusal && !failure; }
};

struct JointSample {
    std::string joint;
    int position = 0;  // as the latest answer reported it
    double degrees = 0;
    double radians = 0;
    std::chrono::nanoseconds age{0};  // since that answer came
};

struct DeactivateRequest {
    bool free = false;  // let every joint go (a loaded joint sags); else they hold
};

struct DeactivateReport {
    std::vector<std::string> freed;  // the joints the free request went to
    std::optional<JointFailure> failure;
};

class ControlLoop {
public:
    explicit ControlLoop(Robot robot);
    ~ControlLoop();
    ControlLoop(const ControlLoop&) = delete;
    ControlLoop& operator=(const ControlLoop&) = delete;

    const Robot& Of() const { return robot_; }
    bool Active() const { return active_ != nullptr; }

    // Opens the robot's lines as `request.lines` says.
    ActivateReport Activate(const ActivateRequest& request);
    // On `lines`, the robot's, open already (`request.lines` is not used).
    ActivateReport Activate(RobotLines& lines, const ActivateRequest& request);
    WriteReport Write(const JointTargets& targets);
    // Every joint, in file order; empty while not active.
    std::vector<JointSample> Read() const;
    DeactivateReport Deactivate(const DeactivateRequest& request = {});

    // The open lines while active (their memory of last targets, their ports).
    const RobotLines* Lines() const;

    struct Running;

private:
    std::optional<ActivateReport> RefusalBeforeSending(const ActivateRequest& request, JointTargets& start) const;
    ActivateReport Start(std::unique_ptr<RobotLines> owned, RobotLines& lines, const ActivateRequest& request,
                         const JointTargets& start);

    Robot robot_;
    std::unique_ptr<Running> active_;
};

}  // namespace torvane::robot
