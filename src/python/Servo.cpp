#include "Servo.h"

#include <cmath>
#include <cstdint>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Checks.h"
#include "Errors.h"
#include "Follow.h"
#include "files/FileBytes.h"
#include "files/PrintableText.h"
#include "servo/Angles.h"
#include "servo/Frames.h"
#include "servo/tasks/IdChange.h"
#include "servo/tasks/LimitedMove.h"
#include "servo/tasks/ParameterAssignments.h"
#include "servo/tasks/ParameterFileTransfer.h"
#include "servo/session/FailureWords.h"
#include "servo/tasks/RateChange.h"

namespace torvane::python {
namespace py = pybind11;
namespace {

using servo::ParameterBlock;
using servo::Status;

void Warn(const std::string& message)
{
    if (PyErr_WarnEx(PyExc_RuntimeWarning, files::Printable(message).c_str(), 2) != 0)
        throw py::error_already_set();
}

[[noreturn]] void RaiseFileError(const files::FileError& error)
{
    throw ModuleError(ErrorKind::FileError, error.what(), "file");
}

ParameterBlock ReadBlock(const ServoHandle& servo)
{
    const auto line = servo.line->Use();
    const servo::ServoAddress address = servo.address;
    const servo::Result<ParameterBlock> block = WithoutGil([&] { return line->Session().ReadBlock(address); });
    if (!block.ok())
        RaiseExchangeFailure(servo.line->port, address, block.status, block.systemError);
    if (!servo::IsBlockWritable(block.value))
        Warn(servo::CheckWordsWarning(servo::ServoSubject(servo.line->port, address)));
    return block.value;
}

py::object Get(const ServoHandle& servo, const py::args& names)
{
    std::vector<const servo::Parameter*> rows;
    for (const py::handle name : names) {
        if (!py::isinstance<py::str>(name))
            throw py::type_error("parameter names are strings, e.g. get(\"stretch\")");
        rows.push_back(&ParameterOfName(name.cast<std::string>()));
    }
    const ParameterBlock block = ReadBlock(servo);
    if (rows.size() == 1)
        return py::int_(servo::DecodeParameter(block, *rows.front()));
    if (!rows.empty()) {
        py::tuple values(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            values[i] = py::int_(servo::DecodeParameter(block, *rows[i]));
        return values;
    }
    py::dict all;
    for (const servo::Parameter& parameter : servo::kParameters)
        all[py::str(PythonName(parameter))] = servo::DecodeParameter(block, parameter);
    return all;
}

// {name: (before, after)} for every parameter a write changes.
py::dict Changes(const servo::BlockWrite& write)
{
    py::dict changes;
    for (const servo::ParameterChange& change : servo::ChangesBetween(*write.before, *write.after))
        changes[py::str(PythonName(*change.parameter))] = py::make_tuple(change.from, change.to);
    return changes;
}

py::dict Program(const ServoHandle& servo, const servo::ParameterValues& values, bool dryRun)
{
    const auto line = servo.line->Use();
    const auto mode = dryRun ? servo::WriteMode::DryRun : servo::WriteMode::WhenChanged;
    const servo::ServoAddress address = servo.address;
    const servo::BlockWrite write = WithoutGil([&] { return line->Session().Program(address, values, mode); });
    CheckBlockWrite(servo.line->port, address, write);
    return Changes(write);
}

py::dict Set(const ServoHandle& servo, bool dryRun, const py::kwargs& values)
{
    if (values.empty())
        throw py::type_error("name the parameters to set, e.g. set(stretch=60, punch=2)");
    return Program(servo, ValuesOfKeywords(values), dryRun);
}

// The position the servo reported to `exchange`, which runs without the GIL.
template <class Exchange>
int Reported(const ServoHandle& servo, Exchange exchange)
{
    const auto line = servo.line->Use();
    const servo::ServoAddress address = servo.address;
    const servo::Result<int> reported = WithoutGil([&] { return exchange(line->Session(), address); });
    if (!reported.ok())
        RaiseExchangeFailure(servo.line->port, address, reported.status, reported.systemError);
    return reported.value;
}

int Free(const ServoHandle& servo)
{
    return Reported(servo,
                    [](servo::ServoSession& session, servo::ServoAddress address) { return session.Free(address); });
}

int Move(const ServoHandle& servo, std::optional<int> position, std::optional<double> angle)
{
    if (position.has_value() == angle.has_value())
        throw py::type_error("give a position (servo units, 7500 at the centre) or angle= (degrees), not both");
    if (angle && !std::isfinite(*angle))
        RaiseInvalidValue("angle " + servo::AngleText(*angle) + " is no number of degrees");
    const std::int64_t target = position ? *position : servo::TargetOfAngle(*angle);
    const std::string asked =
            position ? "position " + std::to_string(target)
                     : "angle " + servo::AngleText(*angle) + " (position " + std::to_string(target) + ")";
    if (target == servo::kFreeRequest)
        RaiseInvalidValue(asked + " is the free request: use free()");
    if (target < 1 || target > servo::kLargestTarget)
        RaiseInvalidValue(asked + " is outside 1.." + std::to_string(servo::kLargestTarget) +
                          ", what a position command carries");
    std::optional<std::string> outsideLimiters;
    const int reported = Reported(servo, [&](servo::ServoSession& session, servo::ServoAddress address) {
        servo::LimitedMove move = servo::MoveWithinLimiters(session, address, static_cast<int>(target));
        outsideLimiters = std::move(move.outsideLimiters);
        return move.reported;
    });
    if (outsideLimiters)
        RaiseInvalidValue(*outsideLimiters + "; nothing was sent");
    return reported;
}

py::object Dump(const ServoHandle& servo, const std::optional<std::filesystem::path>& path)
{
    try {
        if (path)
            servo::CheckDumpTarget(*path);
        const ParameterBlock block = ReadBlock(servo);
        if (!path)
            return py::str(servo::ParameterFileTextOf(block));
        WithoutGil([&] { servo::SaveDump(*path, block); });
        return py::none();
    } catch (const files::FileError& error) {
        RaiseFileError(error);
    }
}

py::dict Load(const ServoHandle& servo, const std::filesystem::path& path, bool dryRun, bool onlyPresent)
{
    servo::FileLoad load;
    try {
        load = servo::ReadFileLoad(path, onlyPresent);
    } catch (const files::FileError& error) {
        throw ModuleError(ErrorKind::FileError, std::string(error.what()) + "; nothing was written", "file");
    }
    if (load.refusal)
        RaiseInvalidValue(*load.refusal);
    for (const std::string& filled : load.filledWithDefaults)
        Warn(path.string() + ": " + filled + " written as the default of a key it lacks or cannot read");
    return Program(servo, load.values, dryRun);
}

void ChangeId(ServoHandle& servo, int newId)
{
    CheckedId(newId);
    const auto line = servo.line->Use();
    const servo::ServoQuery current{servo.address.id, servo.address.bitRate};
    PythonSignals signals;
    const servo::IdChange change =
            WithoutGil([&] { return servo::ChangeServoId(line->Session(), current, newId, signals.Request()); });
    signals.RaiseIfStopped();
    if (change.occupant)
        RaiseOccupied(servo.line->port, servo.address, change.problem);
    if (!change.ok())
        RaiseExchangeFailure(servo.line->port, servo.address, change.status, change.systemError, change.problem);
    servo.address.id = change.newId;
}

void ChangeRate(ServoHandle& servo, int newRate)
{
    CheckedRate(newRate);
    if (newRate == servo.address.bitRate)
        return;
    const auto line = servo.line->Use();
    const servo::ServoAddress address = servo.address;
    PythonSignals signals;
    const servo::RateChange change =
            WithoutGil([&] { return servo::ChangeServoRate(line->Session(), address, newRate, signals.Request()); });
    signals.RaiseIfStopped();
    if (change.occupant)
        RaiseOccupied(servo.line->port, address, change.problem);
    if (!change.probed())
        RaiseExchangeFailure(servo.line->port, address, change.status, change.systemError, change.problem);
    CheckBlockWrite(servo.line->port, address, change.write);
    servo.address.bitRate = newRate;
}

std::string Describe(const ServoHandle& servo)
{
    return "<torvane.Servo id=" + std::to_string(servo.address.id) + " rate=" + std::to_string(servo.address.bitRate) +
           " on " + servo.line->port + ">";
}

}  // namespace

void BindServo(py::module_& module)
{
    py::class_<ServoHandle>(module, "Servo", R"(One servo on an open line, by its ID and bit rate.

Found with Line.scan() or Line.servo(). Parameters go by the machine names of the
parameter table, written with "_" for "-" (limit_high): stretch, speed,
temperature, current, punch, deadband, damping, protection, reverse, rotation,
slave, limit_high, limit_low, offset and version (read only).

Every change of parameters is read-modify-write: the block is read afresh, only
the named values change, and nothing is written when the block read fails the
check-word guard (Refused) or nothing changes. Values are checked against the
table's ranges before anything is sent (InvalidValue). Other Python threads run
while a call waits on the line.)")
            .def_property_readonly(
                    "id", [](const ServoHandle& servo) { return servo.address.id; }, "The servo's ID, 0..31.")
            .def_property_readonly(
                    "rate", [](const ServoHandle& servo) { return servo.address.bitRate; }, "The servo's bit rate.")
            .def_property_readonly(
                    "line", [](const ServoHandle& servo) { return servo.line; }, "The Line the servo is on.")
            .def("__repr__", &Describe)
            .def("get", &Get, R"(Reads the parameter block (one exchange) and returns parameter values.

get()                      a dict of every parameter: {"stretch": 60, ..., "version": 18}
get("stretch")             one value
get("stretch", "speed")    a tuple of values, in the order asked

Values are as the servo stores them (the stretch halved). Raises UnknownParameter
for a name not in the table (before anything is sent), NoAnswer or Refused when the
read fails; warns (RuntimeWarning) when the block fails the check-word guard.)")
            .def("set", &Set, py::kw_only(), py::arg("dry_run") = false, R"(Writes parameters: set(stretch=60, punch=2).

Reads the block, changes the values named, and writes it back unless nothing
changed. Returns the changes as {name: (before, after)}. dry_run=True reads and
checks, returns the changes and writes nothing.

Raises UnknownParameter or InvalidValue (out of range, read-only) before anything
is sent; Refused when the block read fails the check-word guard (nothing written)
or the servo does not confirm the write; NoAnswer when it does not answer.)")
            .def("move", &Move, py::arg("position") = py::none(), py::kw_only(), py::arg("angle") = py::none(),
                 R"(Sends a target and returns the position the servo reported.

move(7500)       a position in servo units (1..16383; 7500 is the centre)
move(angle=30)   degrees, decimals allowed (-135..135 span 3500..11500), turned
                 into a position as the window's angle edit does
A target outside the servo's limiters (limit-low..limit-high, read from its
block first) raises InvalidValue and nothing is sent.

Raises InvalidValue for a target the position command cannot carry (0 is the free
request: use free()).)")
            .def("free", &Free, "Lets the servo go (the free request) and returns the position it reported.")
            .def(
                    "follow",
                    [](const ServoHandle& servo, int hz, std::optional<long long> count) {
                        return Follow(servo, hz, count);
                    },
                    py::arg("hz") = 10, py::arg("count") = py::none(),
                    R"(Follows the servo's position as it is turned by hand.

Returns an iterator of (time, position, angle): one free request every 1/hz
seconds (hz 1..10000, as fast as the line answers), `count` items or endless.

    for time, position, angle in servo.follow(hz=50, count=500):
        print(time, position, angle))")
            .def("dump", &Dump, py::arg("path") = py::none(), R"(Saves the servo's settings as an .SVB file.

The file holds the values as the window shows them after a read, byte for byte
as it saves them. A file is replaced only when it is already a parameter file of
this user (checked before the servo is read). Without a path the file's text is
returned instead. Raises FileError when the file cannot be written.)")
            .def("load", &Load, py::arg("path"), py::kw_only(), py::arg("dry_run") = false,
                 py::arg("only_present") = false,
                 R"(Programs an .SVB file into the servo.

Every value the file holds must lie in its range: one that does not raises
InvalidValue and nothing is written (as set() refuses it). A key the file lacks,
or whose value is no integer, is written with its default, with a RuntimeWarning
for each before anything is written; only_present=True leaves those as the servo
has them. The block's other positions, the offset among them, stay as the servo
has them. Returns the changes as {name: (before, after)}; dry_run=True writes
nothing. Raises FileError when the file cannot be read (nothing is sent).)")
            .def("change_id", &ChangeId, py::arg("new_id"), R"(Gives the servo a new ID (0..31).

An ID write reaches every servo at the line's rate, so every ID at this rate is
probed first and the write goes out only when this servo is the only one there;
nor when another servo has the new ID at any rate (Refused, status "occupied",
naming it; nothing is written). The write counts only when the servo confirms it. Afterwards
this object addresses the servo by its new ID.)")
            .def("change_rate", &ChangeRate, py::arg("new_rate"),
                 R"(Moves the servo to another bit rate (115200, 625000, 1250000).

The servo's ID is probed at the new rate first: when a servo answers there, nothing
is written (Refused, status "occupied"). Then read-modify-write of the block behind
the check-word guard; afterwards the servo answers at the new rate only, and this
object addresses it there.)");
}

}  // namespace torvane::python
