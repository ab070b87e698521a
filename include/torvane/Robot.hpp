#pragma once
// A robot: joints by name on one or more servo lines, as its robot file puts
// them (YAML written by hand, never rewritten; torvane-robot(5)), with the
// calibration kept in a file beside it.
//
//   torvane::Robot robot("biped.yaml", {.ports = {{"legs", "COM7"}}});
//   if (robot.Check().ExitStatus() != 0) ...               // every joint's servo in place?
//   robot.Move({{"left_knee", -30.0}}, {.speed = 40});      // at once, each servo at its speed
//   robot.Move({{"left_knee", 0.0}}, {.duration = 1.5s});   // interpolated from the last target
//   torvane::JointAngles pose = robot.Pose({.free = true}); // the joints go limp to tell it
//
// Angles: a joint's angle in degrees is (position - zero) x 0.03375, negated
// for a joint the file reverses (a sign at the joint, on top of whatever the
// servo's own reverse setting does); zero is the joint's calibrated zero, or
// 7500 until it is calibrated. The ...Radians calls take and give radians.
// Every target of a call is checked before the first is sent: against the
// joint's range (its calibrated range, else its servo's limiters, narrowed
// by the file's limits_deg) and against its servo's own limiters, read from
// its block. One refused, nothing is sent (InvalidValue).
//
// Ownership: a Robot owns its lines, one port for each line of the robot
// file, all opened when it is made. It moves (the ports go with it) and is
// not copied; destroying it closes the ports, as Close() does. A moved-from
// Robot is closed: every call on it throws PortError (status
// "port-closed").
//
// Threads: a Robot may be used by several threads; one call runs at a time,
// the others wait their turn. Close() from another thread stops what runs:
// a check, a play, a move with a duration, a range being recorded, a set-up
// or a calibration by hand, and an activation on its way to the start pose
// end before their next frame and throw PortError (the robot was closed); a
// shorter call under way (a move, a pose, a write of the control loop) ends
// first. Then the ports are let go: nothing is sent after Close() returns.
// Calls on the robot's behalf (RobotOptions::stop, a callback) run on the
// call's thread unless they say otherwise, and must not call the Robot: it
// would wait for the call they run in.
//
// Time-outs: each line's, as for a Line (Line.hpp): each answer is waited
// for as long as the wire needs plus the adapter's latency, plus a few
// milliseconds, or RobotOptions::timeout. Plays, moves with a duration and
// the control loop send each joint a command every tick: a joint counts as
// silent once it missed five answers in a row, and then the call throws.
//
// Failures throw torvane::Error (Error.hpp) of the library's kinds, naming
// the joint and its line: joint(), line() (the robot's line by its name in
// the file), port(), id() and rate() (the joint's servo); a bad robot or
// calibration file is a FileError with file() and field() ("biped.yaml:7:
// joints.left_knee.id: ..."). The call's hint words what the user does; a
// front end words it for its own user.
//
// The control loop: Activate() once, then Write() a tick of targets and
// Read() what the joints reported, as often as the program's own loop runs,
// then Deactivate(). A ros2_control hardware interface would call Activate
// from on_activate, Read from read, Write from write and Deactivate from
// on_deactivate (examples/cpp/control_loop.cpp runs one at 100 Hz).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "torvane/Conversation.hpp"
#include "torvane/Error.hpp"
#include "torvane/JointMotion.hpp"
#include "torvane/Line.hpp"
#include "torvane/Motion.hpp"

namespace torvane {

struct RobotOptions {
    // Line name -> port for this run ({"legs", "COM7"}): the same robot file
    // serves another computer and the virtual servo. InvalidValue for a line
    // the robot lacks.
    std::map<std::string, std::string> ports{};
    // Where the COM<n> links are; empty: the default one.
    std::filesystem::path portMapDirectory{};
    // Replaces the waits derived from the wire time: 1 ms .. 60 s.
    std::optional<std::chrono::milliseconds> timeout{};
    // Asked between two frames of a check, a play, a move with a duration, a
    // range being recorded, a set-up, a calibration by hand and an
    // activation; true ends the call there, nothing more sent: it throws
    // torvane::Stopped (a play returns stopped instead). A play asks it on
    // every line's thread, so it must be safe to call from several threads at
    // once, and must not call Close() (which would wait for the play that
    // asks it: close from another thread). Empty: never.
    std::function<bool()> stop{};
};

// An angle range in degrees, low below high.
struct AngleRange {
    double low = 0;
    double high = 0;
    bool operator==(const AngleRange&) const = default;
};

// A line of the robot, open.
struct RobotLineInfo {
    std::string name{};  // in the robot file: "legs"
    std::string port{};  // the port opened, as named (the file's, or RobotOptions::ports'): "COM9"
    std::string device{};  // the device path or link the name stood for
    int rate = 0;  // every joint's on the line
};

// A joint as the robot file and the calibration have it; nothing is sent to
// tell it.
struct JointInfo {
    std::string name{};
    std::string line{};
    std::string port{};  // its line's, as opened
    int id = 0;
    int rate = 0;
    bool reverse = false;  // the file's sign at the joint
    std::optional<AngleRange> limitsDeg{};  // the file's limits_deg
    bool calibrated = false;  // a calibration entry is applied
    int zero = 7500;  // the position of 0 degrees
    // The calibrated range narrowed by limits_deg (low above high when the
    // two do not overlap: no target fits). Empty for an uncalibrated joint:
    // its range is its servo's limiters (narrowed by limits_deg), which only
    // the servo tells, and each target is checked against them.
    std::optional<AngleRange> range{};
};

// Whether a joint is in place on its line.
enum class JointState {
    InPlace,  // its servo answered at its ID and rate, and its ID nowhere else on the line
    Missing,  // nothing answered well at its ID and rate
    InTheWay,  // in place, but another servo answers with its ID at another rate
    NotChecked,  // its line failed before it was seen
};

// "in-place", "missing", "in-the-way", "not-checked"
const char* JointStateName(JointState state);

struct JointCheck {
    std::string joint{};
    std::string line{};
    std::string port{};
    int id = 0;  // where the robot file puts its servo
    int rate = 0;
    JointState state = JointState::NotChecked;
    std::vector<ServoAddress> sameIdElsewhere{};  // InTheWay: its ID answering at other rates
    // Missing: the status word of an answer at its address that was not a
    // servo's ("short-answer", "wrong-answer", ...); empty when none came.
    std::string badAnswer{};
};

struct LineCheck {
    std::string line{};
    std::string port{};
    std::vector<ServoAddress> found{};  // every servo that answered, by rate then ID
    std::vector<ServoAddress> notJoints{};  // those at no joint's address
    std::vector<BadProbe> badProbes{};  // probes answered badly
    std::vector<SkippedRate> skippedRates{};  // rates the port cannot run
    // The line failed (no echo, the port gone): a PortError's fields; what
    // the line tells is then incomplete and its joints are NotChecked.
    std::optional<ErrorFields> failure{};
};

// What Check() found, as data: a program words it for its user.
struct RobotCheck {
    std::vector<JointCheck> joints{};  // in the robot file's order
    std::vector<LineCheck> lines{};  // in the robot file's order

    bool AllInPlace() const;  // every joint in place, and no line failed
    // 0 every joint in place; 1 a joint missing or in the way; 3 a line failed.
    int ExitStatus() const;
};

struct PoseOptions {
    // The servos go free to tell where they are (the only way the line tells
    // a position without moving a servo): a loaded joint sags. Must be asked
    // for: without it nothing is sent (InvalidValue, Hint::AskToFree).
    bool free = false;
    std::vector<std::string> joints{};  // those to read; empty: every joint
};

struct JointMoveOptions {
    std::optional<int> speed{};  // 0..127, set on each servo first
    // Empty: every target goes out at once, each servo moving at its own
    // speed. Else the joints glide there over this time (1 ms .. 1 h) on a
    // 50 Hz tick on every line at once, from the last target their lines
    // sent each (by any call of this Robot); a joint with none, or let go
    // since (a free request), goes straight there. In seconds (1.5s,
    // 1500ms), to the nearest millisecond.
    std::optional<std::chrono::duration<double>> duration{};
};

// A calibration entry as the calibration file holds it: positions in servo
// units, and what identified the servo when it was calibrated (a servo has
// no serial number: a servo swapped for another at the same address cannot
// be told).
struct CalibrationEntry {
    int zero = 0;
    int low = 0;
    int high = 0;
    std::string when{};  // UTC: "2024-05-01T10:00:00Z"
    std::string robot{};  // the robot's name
    std::string line{};
    int id = 0;
    int rate = 0;
    bool operator==(const CalibrationEntry&) const = default;
};

struct JointCalibration {
    std::string joint{};
    // The entry applied; empty: uncalibrated (zero 7500, its range its servo's limiters).
    std::optional<CalibrationEntry> entry{};
};

// An entry of the file that does not fit the robot as it is: reported, not applied.
struct NotAppliedEntry {
    std::string joint{};
    CalibrationEntry entry{};
    // "left_knee: calibrated for the robot \"quad\", not \"biped\": not
    // applied", or made for another line, ID or rate.
    std::string reason{};
};

struct RobotCalibration {
    std::filesystem::path file{};  // where the calibration lives (it may not exist yet)
    std::vector<JointCalibration> joints{};  // every joint, in the robot file's order
    std::vector<NotAppliedEntry> notApplied{};
};

struct RecordedJoint {
    std::string joint{};
    CalibrationEntry entry{};  // as written into the file
};

// What a calibration recorded.
struct CalibrationRecord {
    std::filesystem::path file{};
    std::vector<RecordedJoint> recorded{};  // written into the file, in the robot file's order
    // One sentence per joint not recorded (its entry kept as it was), the
    // others recorded: "left_knee: zero 9000 is outside its range
    // 4800..8000: not recorded".
    std::vector<std::string> refused{};
    // "left_knee: its range 3000..11800 goes past its servo's limiters
    // 3500..11500 (limit-low..limit-high)": recorded, but the servo stops
    // the joint at its limiters.
    std::vector<std::string> warnings{};
    std::vector<std::string> freed{};  // the joints whose servos were let go, in file order
};

// Called after every round of a range being recorded with every joint's
// row; true ends the recording, which then writes the ranges.
using RangeUntil = std::function<bool(const std::vector<RangeRow>&)>;

// A servo's limiters, limit-low..limit-high, in servo units.
struct LimiterPair {
    int low = 0;
    int high = 0;
    bool operator==(const LimiterPair&) const = default;
};

struct LimitsOptions {
    bool dryRun = false;  // read and show, write nothing
    std::vector<std::string> joints{};  // empty: every joint
};

struct LimitsChange {
    std::string joint{};
    std::string line{};
    int id = 0;
    LimiterPair before{};  // as read
    LimiterPair after{};  // written, or what a dry run would write
    bool written = false;  // false in a dry run, or when the servo held them already
    // Where the limiters cannot hold the range exactly: "left_knee: its
    // range reaches 2500, below the lowest limit-low 3000: the servo stops it at 3000"
    std::vector<std::string> notes{};
};

struct SetupReport {
    std::vector<std::string> placed{};  // given their address in this run, in order
    std::vector<std::string> skipped{};  // found in place
};

struct HandCalibrationOptions {
    std::vector<std::string> joints{};  // empty: every joint
    bool zeroOnly = false;  // record the zeros, keep the ranges
    bool writeLimits = false;  // at the end, the new ranges into the servos' limiters (WriteLimits)
};

struct HandCalibrationReport {
    CalibrationRecord calibration{};
    std::optional<std::vector<LimitsChange>> limits{};  // writeLimits, once joints were recorded
};

struct RecordFrameOptions {
    std::chrono::milliseconds duration{0};  // the frame's, above 0
    std::string name{};  // the frame's, may be empty
    std::vector<std::string> joints{};  // those to record; empty: every joint
};

// One line's share of a play.
struct LinePlayReport {
    std::string line{};
    long ticks = 0;
    long overruns = 0;  // ticks that ended after the next one's time
    long skipped = 0;  // ticks left out to keep time
};

struct RobotPlayReport {
    bool stopped = false;  // the stop request ended it, the servos holding
    std::size_t frame = 0;  // the frame played last (when stopped: the one it stopped in)
    std::vector<LinePlayReport> lines{};  // the lines with joints in the motion, in the robot file's order
    // Joint -> the answers it missed: each tick's target was resent by the
    // next tick, a command sent once (speed, stretch, the last target) at once.
    std::map<std::string, long> misses{};
    JointAngles lastSent{};  // joint -> the last target sent, in degrees
    std::chrono::nanoseconds elapsed{0};  // the longest line's
    std::chrono::nanoseconds planned{0};  // the sum of the durations played, after tempo
};

struct ActivateOptions {
    // The start pose, degrees by joint, giving every joint an angle; empty:
    // the robot file's rest_deg (InvalidValue, nothing sent, without either).
    std::optional<JointAngles> start{};
    // Let each joint go first to read where it is, so each joint's wait is
    // the time its own way takes: a loaded joint sags. Without it nothing
    // lets a joint go.
    bool readByFreeing = false;
};

// A joint's position as the latest answer to the control loop reported it.
struct JointSample {
    std::string joint{};
    int position = 0;
    double degrees = 0;
    double radians = 0;
    std::chrono::nanoseconds age{0};  // since that answer came
};

struct DeactivateOptions {
    bool free = false;  // let every joint go (a loaded joint sags); else they hold their last targets
};

class Robot {
public:
    // Reads the robot file and its calibration (FileError naming the file,
    // its line and the field), then opens every line on its port (PortError
    // naming the line: the port cannot be opened, two lines name one
    // adapter, the port cannot run the line's rate, no echo). Sends one ID
    // read on each line to see its echo; nothing else.
    explicit Robot(const std::filesystem::path& robotFile, RobotOptions options = {});
    Robot(Robot&& other) noexcept;
    // Closes this robot's own lines first.
    Robot& operator=(Robot&& other) noexcept;
    Robot(const Robot&) = delete;
    Robot& operator=(const Robot&) = delete;
    ~Robot();

    // The robot file's name of the robot ("biped"); empty once moved from.
    const std::string& name() const;
    const std::filesystem::path& file() const;  // the robot file, as given
    std::vector<RobotLineInfo> Lines() const;  // in the robot file's order
    std::vector<JointInfo> Joints() const;  // in the robot file's order
    bool closed() const;  // after Close(), and once moved from
    bool active() const;  // between Activate() and Deactivate()

    // Surveys every line (its own thread each; reads only): every joint's
    // servo at its ID and rate and nowhere else on its line, the servos that
    // are no joint, the failures of a line. Afterwards each line is at its
    // own rate.
    RobotCheck Check();

    // Every joint's angle (those of options.joints), its servo let go.
    JointAngles Pose(const PoseOptions& options = {});
    JointAngles PoseRadians(const PoseOptions& options = {});
    // Joints to angles. A line stops at its first failing exchange (Error
    // naming the joint); the other lines go on with theirs.
    void Move(const JointAngles& degrees, const JointMoveOptions& options = {});
    void MoveRadians(const JointAngles& radians, const JointMoveOptions& options = {});

    // The calibration the robot works with, as its file held it when the
    // Robot was made and after each calibration of this Robot. Sends nothing.
    RobotCalibration Calibration() const;
    // For a program with its own interface: the joints go free and their
    // positions now are recorded as their zeros (RecordZero), or are read
    // again and again until `until` says enough and their lowest and highest
    // positions are recorded as their ranges (RecordRange); `joints` empty:
    // every joint. The calibration file is locked for the call (a second
    // calibration of the robot at the same time is refused: FileError),
    // replaced atomically with the joints recorded put in and every other
    // entry kept, and the robot works with it from then on. A file holding
    // another robot's calibration is refused before anything is sent
    // (FileError). A zero outside its range or outside its servo's limiters
    // is refused for that joint (CalibrationRecord::refused), the others are
    // recorded. RecordRange: `until` is called on the call's thread (an
    // empty one is refused); the stop request and Close() end it with
    // nothing recorded.
    CalibrationRecord RecordZero(const std::vector<std::string>& joints = {});
    CalibrationRecord RecordRange(const std::vector<std::string>& joints, const RangeUntil& until);
    // The servos guard their own range: each joint's range (calibrated, else
    // its limiters, narrowed by limits_deg, reverse honoured) written into
    // its servo's limit-low and limit-high, read-modify-write behind the
    // check-word guard. Every block is read first; nothing is written when
    // one fails or a range is empty. Returns before and after per joint.
    std::vector<LimitsChange> WriteLimits(const LimitsOptions& options = {});

    // The set-up from servos fresh from the factory, one at a time, with a
    // person connecting them (`joints` empty: every joint, in file order; a
    // joint in place is skipped, so a set-up that stopped resumes). Each new
    // servo must be the only one answering that is no joint's; it gets its
    // joint's ID, then its rate, through the ID and rate changes and their
    // safety rules. Refused (servos() naming them) where servos stand in
    // the way; Refused (status "input-ended", joint() the joint it reached)
    // when input ends; the stop request between two writes waits until the
    // rate is written.
    SetupReport Setup(Conversation& conversation, const std::vector<std::string>& joints = {});
    // A calibration by hand with a person: the joints go limp once the
    // person is ready, the zero pose is recorded on Enter, then (unless
    // zeroOnly) the ranges while the person moves each joint, with a live
    // table, until Enter; zero and range are written together, and on
    // request the new ranges into the servos' limiters. Input ending, the
    // stop request or a failing exchange end it with nothing recorded; the
    // servos freed stay free.
    HandCalibrationReport Calibrate(CalibrationConversation& conversation, const HandCalibrationOptions& options = {});

    // A motion by joint names on every line at once, on one schedule (one
    // thread per line, each tick's targets computed for the same time on
    // every line), each target remembered as it goes out. Before anything
    // is sent: the motion must be for this robot (its robot() is name()) and
    // name only its joints (FileError: the file does not fit), each joint's
    // servo must answer with a block that passes the check-word guard, and
    // every target of every frame must lie within its joint's range and its
    // servo's limiters (InvalidValue naming the frame). A dry run stops
    // there. One line failing stops every line before its next tick, the
    // others holding their last targets, nothing freed: the Error names the
    // joint, its line and port, and frame(). PlayOptions::frameStarted is
    // called on the first line's thread, PlayOptions::stop on every line's.
    RobotPlayReport Play(const JointMotion& motion, const PlayOptions& options = {});
    // A pose taught by hand as a frame of the motion file `path` (created
    // for this robot when there is none): the joints asked for go free and
    // tell their angles, appended as a frame and saved. Checked before any
    // joint is let go: the file must be a motion for this robot whose first
    // frame holds these joints, and must be writable (FileError); the frame
    // must be valid (InvalidValue). A save that fails once the joints are
    // free throws FileError telling the angles read. Returns the frame.
    JointFrame RecordFrame(const std::filesystem::path& path, const RecordFrameOptions& options);

    // The control loop (see the top of this file). Activate checks that
    // every joint is in place and takes the robot to the start pose without
    // a jump: each joint's live speed set to a gentle value, the start pose
    // sent, the joints asked until each has arrived (at most the time the
    // whole range takes at that speed, plus a second; past it, Refused
    // naming the joint), each live speed put back as it was read. It sends
    // no free request unless readByFreeing. Returns where each joint was,
    // read by freeing (empty without). Refused while active; and while
    // active, every call that would send anything else (Check, Pose, Move,
    // the calibration, Setup, Play, RecordFrame) is refused (InvalidValue),
    // nothing sent.
    JointAngles Activate(const ActivateOptions& options = {});
    // One tick: one position command per joint given, every target checked
    // first (InvalidValue, nothing sent), the lines at once. Returns the
    // joints whose answer this tick missed (tolerated: the next tick sends
    // them their targets again); a joint silent by the rule above, or a
    // failing exchange, throws naming it (the loop stays active).
    std::vector<std::string> Write(const JointAngles& degrees);
    std::vector<std::string> WriteRadians(const JointAngles& radians);
    // Every joint, in file order: the position the latest answer reported,
    // and its age. Sends nothing; empty while not active.
    std::vector<JointSample> Read() const;
    // Holds (nothing is sent: each servo keeps its last target) or lets
    // every joint go; the lines stay open. Nothing happens while not active.
    void Deactivate(const DeactivateOptions& options = {});

    // Stops what runs on the robot's lines in other threads (see the top of
    // this file), waits for it, and lets go of every port: nothing is sent
    // after it returns (an active control loop holds). Later calls throw
    // PortError. Closing twice does nothing.
    void Close();

private:
    class Impl;
    std::shared_ptr<Impl> impl_;  // empty once moved from
};

}  // namespace torvane
