/*
 * Binds torvane::Robot to Python through small functions that mostly follow one path. Arguments
 * are checked and copied into C++ values with the GIL held, the robot's method runs inside
 * WithoutGil, and its result becomes dicts and lists once the GIL is back. Joints, Lines,
 * Calibration and Describe keep the GIL throughout. Open makes the robot and Close ends it, while
 * Activate, Write, Read and Deactivate form the control loop, in that order. Where
 * RaiseIfInterrupted follows a run, an interrupted run ends in an exception and its report is
 * dropped.
 */
#include "Robot.h"

#include <cmath>

#include <pybind11/chrono.h>
#include <pybind11/functional.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Checks.h"
#include "ClosedAtExit.h"
#include "JointMotion.h"
#include "Line.h"

namespace torvane::python {
namespace {

namespace py = pybind11;
using RobotHandle = std::shared_ptr<torvane::Robot>;

// Goes through a floating-point duration, so fractions are kept: 1500000000 ns gives 1.5.
double Seconds(std::chrono::nanoseconds time) { return std::chrono::duration<double>(time).count(); }

// Gives (id, rate) tuples, for example [(3, 1250000)]. No servos give an empty list, not None, so
// a script can loop over the result without a test.
py::list Addresses(const std::vector<torvane::ServoAddress>& servos)
{
    py::list list;
    for (const torvane::ServoAddress& servo : servos)
        list.append(py::make_tuple(servo.id, servo.rate));
    return list;
}

// Both arms of the conditional need one common type, hence the py::object around None.
py::object NoneIfEmpty(const std::string& text) { return text.empty() ? py::object(py::none()) : py::str(text); }

// An absent range becomes None, which a script can tell from a real range such as (0.0, 0.0).
py::object RangeOf(const std::optional<torvane::AngleRange>& range)
{
    return range ? py::object(py::make_tuple(range->low, range->high)) : py::none();
}

// The factory behind Robot(...). An argument left as None keeps the default that RobotOptions has.
// Port names and the timeout are checked before the robot is made, so a bad one raises before a
// line is opened.
RobotHandle Open(const std::filesystem::path& file, const std::optional<std::map<std::string, std::string>>& ports,
                 const std::optional<std::filesystem::path>& portMapDirectory, std::optional<double> timeout)
{
    torvane::RobotOptions options;
    // Only the port names are checked here. The line names are passed on as given, because the
    // robot file that defines them has not been read yet.
    if (ports)
        for (const auto& [line, port] : *ports)
            options.ports[line] = CheckedPortName(port);
    if (portMapDirectory)
        options.portMapDirectory = *portMapDirectory;
    if (timeout)
        options.timeout = CheckedTimeout(*timeout);
    // Set before the robot is made, since the options are moved into it. This is how a long call
    // inside the robot learns of an exception pending in Python while it runs without the GIL.
    options.stop = PythonStop();
    // Reading the file and opening the lines can take time, so other Python threads run meanwhile.
    // The options are moved from here and must not be read afterwards.
    RobotHandle robot = WithoutGil([&] { return std::make_shared<torvane::Robot>(file, std::move(options)); });
    // Reached only when the constructor did not throw, so a robot that failed to open is not
    // registered.
    CloseAtExit(robot);
    return robot;
}

// Close waits for a call running on another thread to end, and that call may need the GIL to get
// there, as RecordRange does for its callback. Holding the GIL here would leave each waiting for
// the other.
void Close(torvane::Robot& robot)
{
    WithoutGil([&] { robot.Close(); });
}

// Needs the GIL, as it makes Python objects; Check calls it once per line after the survey. A bad
// probe becomes an (id, rate, status) tuple, while a skipped rate is reduced to its number.
py::dict LineCheckOf(const torvane::LineCheck& line)
{
    py::dict object;
    object["line"] = line.line;
    object["port"] = line.port;
    object["found"] = Addresses(line.found);
    object["not_joints"] = Addresses(line.notJoints);
    py::list bad;
    for (const torvane::BadProbe& probe : line.badProbes)
        bad.append(py::make_tuple(probe.id, probe.rate, probe.status));
    object["bad_probes"] = bad;
    py::list skipped;
    for (const torvane::SkippedRate& rate : line.skippedRates)
        skipped.append(rate.rate);
    object["skipped_rates"] = skipped;
    // Both failure keys come from the same optional, so they are either both None or both set, and
    // a script needs to test just one.
    object["failure"] = line.failure ? py::object(py::str(line.failure->problem)) : py::none();
    object["failure_status"] = line.failure ? py::object(py::str(line.failure->status)) : py::none();
    return object;
}

// The survey runs without the GIL into a C++ RobotCheck; the dicts are built from that copy
// afterwards, so the lines are not in use while Python objects are made.
py::dict Check(torvane::Robot& robot)
{
    const torvane::RobotCheck check = WithoutGil([&] { return robot.Check(); });
    // Stands before the conversion, so a survey cut short is not handed out as a complete answer.
    RaiseIfInterrupted();
    py::list joints;
    for (const torvane::JointCheck& joint : check.joints) {
        py::dict object;
        object["joint"] = joint.joint;
        object["line"] = joint.line;
        object["port"] = joint.port;
        object["id"] = joint.id;
        object["rate"] = joint.rate;
        object["state"] = torvane::JointStateName(joint.state);
        object["same_id_elsewhere"] = Addresses(joint.sameIdElsewhere);
        object["bad_answer"] = NoneIfEmpty(joint.badAnswer);
        joints.append(object);
    }
    py::list lines;
    for (const torvane::LineCheck& line : check.lines)
        lines.append(LineCheckOf(line));
    py::dict result;
    result["joints"] = joints;
    result["lines"] = lines;
    // This and the exit status are taken from the check itself, not worked out again from the
    // lists above, so the rule for them stays in one place.
    result["all_in_place"] = check.AllInPlace();
    result["exit_status"] = check.ExitStatus();
    return result;
}

// Builds new dicts at each call; changing them does not change the robot. limits_deg and range_deg
// are separate optionals, so either can be None without the other.
py::list Joints(const torvane::Robot& robot)
{
    py::list joints;
    for (const torvane::JointInfo& joint : robot.Joints()) {
        py::dict object;
        object["name"] = joint.name;
        object["line"] = joint.line;
        object["port"] = joint.port;
        object["id"] = joint.id;
        object["rate"] = joint.rate;
        object["reverse"] = joint.reverse;
        object["limits_deg"] = RangeOf(joint.limitsDeg);
        object["calibrated"] = joint.calibrated;
        object["zero"] = joint.zero;
        object["range_deg"] = RangeOf(joint.range);
        joints.append(object);
    }
    return joints;
}

// Bound as a property, so a script writes robot.lines without parentheses, unlike robot.joints().
// Each read builds a new list.
py::list Lines(const torvane::Robot& robot)
{
    py::list lines;
    for (const torvane::RobotLineInfo& line : robot.Lines()) {
        py::dict object;
        object["name"] = line.name;
        object["port"] = line.port;
        object["device"] = line.device;
        object["rate"] = line.rate;
        lines.append(object);
    }
    return lines;
}

// The value of free is passed on as it came; the refusal of free=False is left to the robot, so
// this function holds no rule of its own about it.
torvane::JointAngles Pose(torvane::Robot& robot, bool free, const py::object& joints)
{
    // JointNamesOf reads Python objects, so the options have to be complete before the GIL is
    // released on the next line.
    const torvane::PoseOptions options{free, JointNamesOf(joints)};
    return WithoutGil([&] { return robot.Pose(options); });
}

// Targets and duration are converted before the robot is called, so a bad value in either raises
// with nothing sent. A duration or speed that is None stays an empty optional, which keeps "not
// given" apart from zero.
void Move(torvane::Robot& robot, const py::object& targets, std::optional<double> duration, std::optional<int> speed)
{
    const torvane::JointAngles checked = JointAnglesOf(targets, "targets");
    // The struct takes speed first and duration second, the reverse of the Python arguments; the
    // duration starts empty and is filled in below. For move(targets, duration=1.5) the options
    // end up with no speed and 1.5 seconds.
    torvane::JointMoveOptions options{speed, std::nullopt};
    if (duration)
        options.duration = CheckedFrameDuration(*duration);
    WithoutGil([&] { robot.Move(checked, options); });
    // Move returns nothing, so this exception is how the caller learns that a glide was
    // interrupted.
    RaiseIfInterrupted();
}

// Used for the calibration in force, for the entries not applied and for newly recorded ones, so a
// key added here shows in all three.
py::dict EntryOf(const torvane::CalibrationEntry& entry)
{
    py::dict object;
    object["zero"] = entry.zero;
    object["low"] = entry.low;
    object["high"] = entry.high;
    object["when"] = entry.when;
    object["robot"] = entry.robot;
    object["line"] = entry.line;
    object["id"] = entry.id;
    object["rate"] = entry.rate;
    return object;
}

// Works on a copy of the calibration, with the GIL held throughout.
py::dict Calibration(const torvane::Robot& robot)
{
    const torvane::RobotCalibration calibration = robot.Calibration();
    py::dict joints;
    // A joint without an entry is still a key, with None as its value, so a script can list the
    // uncalibrated joints from this dict alone.
    for (const torvane::JointCalibration& joint : calibration.joints)
        joints[py::str(joint.joint)] = joint.entry ? py::object(EntryOf(*joint.entry)) : py::none();
    py::list notApplied;
    for (const torvane::NotAppliedEntry& entry : calibration.notApplied) {
        py::dict object;
        object["joint"] = entry.joint;
        object["entry"] = EntryOf(entry.entry);
        object["reason"] = entry.reason;
        notApplied.append(object);
    }
    py::dict result;
    result["file"] = calibration.file;
    result["joints"] = joints;
    result["not_applied"] = notApplied;
    return result;
}

// RecordZero and RecordRange both return this shape, so a script can treat their results alike.
// The recorded joints are keyed by name; refused, warnings and freed are converted by
// pybind11/stl.h.
py::dict RecordOf(const torvane::CalibrationRecord& record)
{
    py::dict recorded;
    for (const torvane::RecordedJoint& joint : record.recorded)
        recorded[py::str(joint.joint)] = EntryOf(joint.entry);
    py::dict result;
    result["file"] = record.file;
    result["recorded"] = recorded;
    result["refused"] = record.refused;
    result["warnings"] = record.warnings;
    result["freed"] = record.freed;
    return result;
}

// The names are copied out of Python first. WithoutGil has taken the GIL again by the time it
// returns, so RecordOf may build its dicts from the result.
py::dict RecordZero(torvane::Robot& robot, const py::object& joints)
{
    const std::vector<std::string> names = JointNamesOf(joints);
    return RecordOf(WithoutGil([&] { return robot.RecordZero(names); }));
}

// One line of the live table, with each value both as a raw position and in degrees. It makes
// Python objects, so RecordRange calls it only after taking the GIL.
py::dict RowOf(const torvane::RangeRow& row)
{
    py::dict object;
    object["joint"] = row.joint;
    object["position"] = row.position;
    object["degrees"] = row.degrees;
    object["low"] = row.low;
    object["high"] = row.high;
    object["low_deg"] = row.lowDegrees;
    object["high_deg"] = row.highDegrees;
    return object;
}

// `until` is called with the GIL taken again; an exception it raises is left
// pending, which the robot's stop request (PythonStop) then sees: the range
// is not recorded and the exception goes on.
py::dict RecordRange(torvane::Robot& robot, const py::function& until, const py::object& joints)
{
    const std::vector<std::string> names = JointNamesOf(joints);
    // Captures until by reference. That holds because the robot's RecordRange gets asked for the
    // length of the call, which ends before this function returns, and no Python reference count
    // is touched while the GIL is released.
    const torvane::RangeUntil asked = [&until](const std::vector<torvane::RangeRow>& rows) {
        // Comes before the try block, so the GIL is still held in the handler and while the Python
        // objects of the block are destroyed. It is released again when the lambda returns and the
        // robot reads on.
        const py::gil_scoped_acquire held;
        try {
            py::list table;
            for (const torvane::RangeRow& row : rows)
                table.append(RowOf(row));
            // A callback that returns nothing gives None, which casts to false, so the reading
            // goes on to the next round.
            return until(table).cast<bool>();
        } catch (py::error_already_set& error) {
            // Puts the exception back as Python's pending one, with its type and traceback,
            // instead of throwing it through the robot's code.
            error.restore();
            // False means "not finished". Returning true here would end the range as complete and
            // have it recorded.
            return false;
        }
    };
    const torvane::CalibrationRecord record = WithoutGil([&] { return robot.RecordRange(names, asked); });
    // Has to come before RecordOf: Python objects should not be built while the exception left by
    // asked is still pending.
    RaiseIfInterrupted();
    return RecordOf(record);
}

// Returns the same list of changes for a dry run and a real one; the written key tells them apart
// for each joint.
py::list WriteLimits(torvane::Robot& robot, bool dryRun, const py::object& joints)
{
    // Both fields are set by position, the flag first and the names second. The names are read
    // from Python here, while the GIL is held.
    const torvane::LimitsOptions options{dryRun, JointNamesOf(joints)};
    const std::vector<torvane::LimitsChange> changes = WithoutGil([&] { return robot.WriteLimits(options); });
    py::list result;
    for (const torvane::LimitsChange& change : changes) {
        py::dict object;
        object["joint"] = change.joint;
        object["line"] = change.line;
        object["id"] = change.id;
        // The limits before and after are both given as (low, high), so a script can compare the
        // two tuples to see whether anything would change.
        object["before"] = py::make_tuple(change.before.low, change.before.high);
        object["after"] = py::make_tuple(change.after.low, change.after.high);
        object["written"] = change.written;
        object["notes"] = change.notes;
        result.append(object);
    }
    return result;
}

// Appends one taught frame to the motion file and returns that frame, not the whole motion.
py::dict RecordFrame(torvane::Robot& robot, const std::filesystem::path& path, double duration,
                     std::optional<std::string> name, const py::object& joints)
{
    // Evaluated from left to right, so a bad duration raises before the joint names are looked at,
    // and both before the robot is called and a joint let go. A missing name is passed on as empty
    // text.
    const torvane::RecordFrameOptions options{CheckedFrameDuration(duration), name.value_or(""), JointNamesOf(joints)};
    return FrameDict(WithoutGil([&] { return robot.RecordFrame(path, options); }));
}

// Differs from Line.play in that it takes joints instead of servo IDs, runs all lines and can stop
// after the checks with dryRun. The options are built with the GIL held, the motion is only
// referred to while the play runs.
py::dict Play(torvane::Robot& robot, const torvane::JointMotion& motion, int hz, double tempo, int loop, bool freeAtEnd,
              bool dryRun)
{
    // Designated initializers have to follow the order in which PlayOptions declares its fields,
    // so a new option goes in at its declared place. The Python name loop becomes loops here.
    const torvane::PlayOptions options{
            .hz = hz, .tempo = tempo, .loops = loop, .freeAtEnd = freeAtEnd, .dryRun = dryRun};
    const torvane::RobotPlayReport report = WithoutGil([&] { return robot.Play(motion, options); });
    // After an interrupt the report, with its misses and last targets, is not returned; the caller
    // sees the exception alone.
    RaiseIfInterrupted();
    py::list lines;
    // Ticks, overruns and skipped ticks are counted for each line separately, while misses,
    // elapsed and planned time below are for the whole play.
    for (const torvane::LinePlayReport& line : report.lines) {
        py::dict object;
        object["line"] = line.line;
        object["ticks"] = line.ticks;
        object["overruns"] = line.overruns;
        object["skipped"] = line.skipped;
        lines.append(object);
    }
    py::dict result;
    result["stopped"] = report.stopped;
    result["frame"] = report.frame;
    result["lines"] = lines;
    result["misses"] = report.misses;
    result["last_sent"] = report.lastSent;
    result["elapsed"] = Seconds(report.elapsed);
    result["planned"] = Seconds(report.planned);
    return result;
}

// Returns the angles as the robot gives them, which pybind11 converts. Activation can take long,
// so it runs without the GIL like the other calls that use the lines.
torvane::JointAngles Activate(torvane::Robot& robot, const py::object& start, bool readByFreeing)
{
    torvane::ActivateOptions options;
    // None leaves options.start as it was made, so the robot chooses the start pose. An empty dict
    // is not None: it goes through JointAnglesOf like other targets.
    if (!start.is_none())
        options.start = JointAnglesOf(start, "start");
    options.readByFreeing = readByFreeing;
    const torvane::JointAngles before = WithoutGil([&] { return robot.Activate(options); });
    // When this raises, the angles read before the start are lost to the caller, as nothing is
    // returned.
    RaiseIfInterrupted();
    return before;
}

// The targets are copied into C++ before the GIL is released, so another Python thread may change
// the dict during the tick without touching what is sent. An empty list back means that no joint's
// answer was missed.
std::vector<std::string> Write(torvane::Robot& robot, const py::object& targets)
{
    const torvane::JointAngles checked = JointAnglesOf(targets, "targets");
    return WithoutGil([&] { return robot.Write(checked); });
}

// Turns the samples into a dict keyed by joint name, with no entry for a joint that has no sample.
py::dict Read(const torvane::Robot& robot)
{
    py::dict samples;
    // The GIL is released only while the samples are fetched. The result lives as long as the
    // loop, and by the first pass the GIL is held again for making the dicts.
    for (const torvane::JointSample& joint : WithoutGil([&] { return robot.Read(); })) {
        py::dict object;
        object["position"] = joint.position;
        object["degrees"] = joint.degrees;
        object["radians"] = joint.radians;
        // The age is how old the answer is, in seconds, so a control loop can tell a fresh
        // position from one left over from earlier ticks.
        object["age"] = Seconds(joint.age);
        samples[py::str(joint.joint)] = object;
    }
    return samples;
}

// The braces fill the robot's options for this call with the one flag. The GIL is released as this
// may use the lines and wait for them.
void Deactivate(torvane::Robot& robot, bool free)
{
    WithoutGil([&] { robot.Deactivate({free}); });
}

// Gives a one-line text for the interpreter and for logs. An active robot named biped with the
// lines legs on COM9 and arms on COM7 reads "<torvane.Robot 'biped' on legs=COM9, arms=COM7,
// active>".
std::string Describe(const torvane::Robot& robot)
{
    std::string lines;
    // The lines are asked for only while the robot is open, so printing a closed robot does not
    // depend on them.
    if (!robot.closed())
        for (const torvane::RobotLineInfo& line : robot.Lines())
            lines += (lines.empty() ? " on " : ", ") + line.name + "=" + line.port;
    // py::repr puts quotes around the name and escapes what cannot be printed, as Python does for
    // its own strings.
    return "<torvane.Robot " + py::repr(py::str(robot.name())).cast<std::string>() + lines +
           (robot.closed() ? ", closed" : "") + (robot.active() ? ", active" : "") + ">";
}

}  // namespace

void BindRobot(py::module_& module)
{
    // The holder is a shared_ptr, the type Open returns, so the Python object and C++ code can own
    // the robot together. It also lets __enter__ return the handle: pybind11 finds the object
    // already registered for that robot and gives back the same one, not a second wrapper.
    py::class_<torvane::Robot, RobotHandle>(module, "Robot", R"(A robot: joints by name on one or more servo lines.

Robot(file, ports=None, *, port_map_directory=None, timeout=None)

file                the robot file (YAML, torvane-robot(5)): its lines (a port and the one
                    rate of every servo on it) and its joints (line, ID, reverse, limits_deg).
ports               {line: port} for this run, e.g. {"legs": "COM7"}: the same file serves
                    another computer and the virtual servo; the file is never rewritten.
port_map_directory  where the COM<n> links are (default $XDG_RUNTIME_DIR/torvane/ports).
timeout             seconds to wait for each answer (0.001..60); None: as long as the wire needs.

Every line is opened at once, each port claimed for this program alone. Angles are
degrees: (position - zero) x 0.03375, negated for a joint the file reverses; zero is
the calibrated zero (the calibration file beside the robot file), else 7500. Every
target of a call is checked against its joint's range and its servo's limiters
before the first is sent (InvalidValue, nothing sent). Failures raise the module's
exceptions, naming the joint: their joint, line, port, id and rate attributes; a bad
robot or calibration file raises FileError with file and field.

close() (or leaving a with block) closes the lines: a play, a check, a range being
recorded or an activation running on another thread stops before its next frame
(PortError), and nothing is sent after close() returns. Without close() the lines
stay open while the Robot lives, and at the latest until the interpreter exits.
One call runs at a time; other Python threads run while a call waits on the lines.

The control loop (a ros2_control hardware interface's calls): activate() in
on_activate, read() in read, write() in write, deactivate() in on_deactivate.

    with torvane.Robot("biped.yaml", ports={"legs": "COM9"}) as robot:
        print(robot.check()["exit_status"])
        robot.move({"left_knee": -30}, speed=40)
        robot.move({"left_knee": 0}, duration=1.5)
        print(robot.pose(free=True))
)")
            .def(py::init(&Open), py::arg("file"), py::arg("ports") = py::none(), py::kw_only(),
                 py::arg("port_map_directory") = py::none(), py::arg("timeout") = py::none())
            .def_property_readonly(
                    "name", [](const torvane::Robot& robot) { return robot.name(); }, "The robot's name in its file.")
            .def_property_readonly(
                    "file", [](const torvane::Robot& robot) { return robot.file(); }, "The robot file.")
            .def_property_readonly(
                    "closed", [](const torvane::Robot& robot) { return robot.closed(); },
                    "True once close() was called.")
            .def_property_readonly(
                    "active", [](const torvane::Robot& robot) { return robot.active(); },
                    "True between activate() and deactivate().")
            .def_property_readonly("lines", &Lines, "The lines as opened: name, port, device, rate.")
            .def("close", &Close,
                 "Closes every line. A play, check, glide, range or activation running on another thread\n"
                 "stops before its next frame (it raises PortError: the robot was closed), an exchange\n"
                 "under way ends first; close() returns once they have ended, and nothing is sent after\n"
                 "it (an active control loop holds). Every later call raises PortError.")
            .def(
                    "__enter__", [](const RobotHandle& robot) { return robot; },
                    "Returns the robot itself; leaving the with block closes it.")
            .def(
                    "__exit__",
                    [](torvane::Robot& robot, const py::args&) {
                        // The exception type, value and traceback that Python passes are ignored,
                        // so the robot is closed in the same way whether the block ended normally
                        // or by an exception.
                        Close(robot);
                        // A true result would tell Python to swallow the exception raised in the
                        // block.
                        return false;
                    },
                    "Closes the robot; exceptions raised in the with block go on.")
            .def("__repr__", &Describe)
            .def("check", &Check,
                 R"(Whether every joint's servo is in place: each line surveyed (reads only). Returns a
dict: joints (joint, line, port, id, rate, state "in-place", "missing", "in-the-way" or
"not-checked", same_id_elsewhere [(id, rate)], bad_answer), lines (line, port, found,
not_joints, bad_probes, skipped_rates, failure and failure_status when the line failed),
all_in_place and exit_status (0 in place, 1 a joint missing or in the way, 3 a line failed).)")
            .def("joints", &Joints,
                 "The joints as the robot file and the calibration have them (nothing is sent): name,\n"
                 "line, port, id, rate, reverse, limits_deg, calibrated, zero and range_deg ((low, high)\n"
                 "of a calibrated joint narrowed by limits_deg; None for an uncalibrated one, whose\n"
                 "range is its servo's limiters).")
            .def("pose", &Pose, py::arg("free") = false, py::arg("joints") = py::none(),
                 R"(Every joint's angle (or those of joints), {joint: degrees}. The servos go free to
tell where they are, the only way the line tells a position without moving a servo: a
loaded joint sags. So it must be asked for: without free=True, InvalidValue and nothing
is sent.)")
            .def("move", &Move, py::arg("targets"), py::arg("duration") = py::none(), py::arg("speed") = py::none(),
                 R"(Moves joints to {joint: degrees}. speed (0..127) is set on each servo first. Without
duration every target goes out at once, each servo moving at its own speed; with a
duration (seconds) the joints glide there on every line at once, from the last target
this robot sent each (a joint with none, or let go since, goes straight there). Every
target is checked first; one refused, nothing is sent (InvalidValue). Ctrl+C ends a
glide within a tick, the joints holding.)")
            .def("calibration", &Calibration,
                 "The calibration the robot works with (nothing is sent): file, joints ({joint: entry or\n"
                 "None}, an entry's zero, low, high, when, robot, line, id and rate) and not_applied\n"
                 "(entries made for another robot or another address: joint, entry, reason).")
            .def("record_zero", &RecordZero, py::arg("joints") = py::none(),
                 R"(The joints (None: every joint) go free and their positions now are recorded as
their zeros, each range kept. The calibration file is locked for the call, replaced
atomically with the joints recorded put in and every other entry kept; a file holding
another robot's calibration is refused first (FileError). Returns a dict: file,
recorded ({joint: entry}), refused (a sentence per joint not recorded: a zero outside
its range or its servo's limiters), warnings, freed.)")
            .def("record_range", &RecordRange, py::arg("until"), py::arg("joints") = py::none(),
                 R"(The joints go free and are read again and again while a person moves each through its
whole range; after every round until(rows) is called with the live table (a list of
dicts: joint, position, degrees, low, high, low_deg, high_deg), and a true result ends
it: the lowest and highest positions are recorded as each joint's range, its zero kept.
Ctrl+C or an exception raised by until ends it with nothing recorded; until must
not call the robot (its call waits for this one). Returns as record_zero.)")
            .def("write_limits", &WriteLimits, py::arg("dry_run") = false, py::arg("joints") = py::none(),
                 R"(The servos guard their own range: each joint's range (calibrated, else its limiters,
narrowed by limits_deg, reverse honoured) written into its servo's limit_low and
limit_high behind the check-word guard; every block is read first, and nothing is
written when one fails. Returns a list of dicts: joint, line, id, before and after
((low, high)), written, notes. dry_run=True writes nothing.)")
            .def("record_frame", &RecordFrame, py::arg("path"), py::arg("duration"), py::kw_only(),
                 py::arg("name") = py::none(), py::arg("joints") = py::none(),
                 R"(Teaches a pose by hand: the joints (None: every joint) go free and tell their angles,
appended as a frame of duration seconds to the motion file path (created for this robot
when there is none) and saved. Checked before any joint is let go: the file must be a
motion for this robot whose first frame holds these joints, and writable (FileError).
A save that fails once the joints are free raises FileError telling the angles read.
Returns the frame as a dict.)")
            .def("play", &Play, py::arg("motion"), py::kw_only(), py::arg("hz") = 50, py::arg("tempo") = 1.0,
                 py::arg("loop") = 1, py::arg("free_at_end") = false, py::arg("dry_run") = false,
                 R"(Plays a JointMotion on every line at once, on one schedule; returns a dict of stopped,
frame, lines (line, ticks, overruns, skipped), misses ({joint: answers missed}),
last_sent ({joint: degrees}), elapsed and planned (seconds).

The motion must be for this robot and name only its joints (FileError), and every
target of every frame must lie within its joint's range and its servo's limiters
(InvalidValue naming the frame): nothing is sent otherwise; dry_run=True stops there.
One line failing stops every line, the others holding their last targets, nothing
freed: the exception names the joint, its line and port, and frame. Ctrl+C raises
KeyboardInterrupt within a tick, the joints holding; close() on another thread stops
it before its next frame (PortError).)")
            .def("activate", &Activate, py::arg("start") = py::none(), py::arg("read_by_freeing") = false,
                 R"(Starts the control loop: checks that every joint is in place and takes the robot to
the start pose ({joint: degrees} for every joint; None: rest_deg of the robot file)
without a jump: each joint's live speed set to a gentle value, the pose sent, the
joints asked until each has arrived (at most the time its whole range takes at that
speed, plus a second: Refused naming the joint past it), each live speed put back. It
lets no joint go unless read_by_freeing=True (each joint freed first to read where it
is: a loaded joint sags); returns where each was, read so ({} without). While active,
only write(), read() and deactivate() send or read anything.)")
            .def("write", &Write, py::arg("targets"),
                 "One tick of the control loop: one position command per joint of {joint: degrees}, every\n"
                 "target checked first (InvalidValue, nothing sent), the lines at once. Returns the joints\n"
                 "whose answer this tick missed (the next tick sends them again); a joint silent five\n"
                 "ticks in a row raises NoAnswer naming it.")
            .def("read", &Read,
                 "What the latest answers of the control loop reported, {joint: {position, degrees,\n"
                 "radians, age}} (age in seconds); nothing is sent. {} while not active.")
            .def("deactivate", &Deactivate, py::arg("free") = false,
                 "Ends the control loop: the joints hold their last targets (nothing is sent), or with\n"
                 "free=True each goes free (a loaded joint sags). The lines stay open.");
}

}  // namespace torvane::python
