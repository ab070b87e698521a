/*
 * Gives Python scripts the Servo class. BindServo registers functions on ServoHandle that turn
 * Python arguments into C++ values, make the library call through WithoutGil, and turn the result
 * back into Python objects. Python objects and its error state may be touched only with the GIL
 * held, so conversions and warnings stay outside those lambdas, and the one callback that runs
 * inside a call takes the GIL back first. Reads go through Read, which warns about failed check
 * words but still hands over the values; writes of parameters report through ChangesOf.
 */
#include "Servo.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Checks.h"
#include "Follow.h"
#include "files/PrintableText.h"

namespace torvane::python {
namespace py = pybind11;
namespace {

// Needs the GIL held. PyErr_WarnEx returns nonzero when the script's warning filter turns the
// warning into an exception; that exception is then already set in the interpreter, and
// error_already_set carries it through the C++ frames back to Python.
void Warn(const std::string& message)
{
    if (PyErr_WarnEx(PyExc_RuntimeWarning, files::Printable(message).c_str(), 2) != 0)
        throw py::error_already_set();
}

// Reads the whole block once and returns its values even when the check words fail, with a warning
// in that case. A caller gets no values only when the read throws or the script has warnings
// raised as errors.
torvane::ParameterValues Read(ServoHandle& handle)
{
    // Only the exchange runs without the GIL; Warn below needs it held again.
    torvane::BlockValues block = WithoutGil([&] { return handle.servo.Read(); });
    if (!block.checkWordsPass)
        Warn(block.warning);
    // A member of a local is not moved on return by itself, so without std::move the values would
    // be copied.
    return std::move(block.values);
}

// The number of names decides the shape of the result: none gives a dict, one gives a bare int,
// and two or more give a tuple. Every name is resolved before the read, so an unknown one fails
// without any traffic on the line.
py::object Get(ServoHandle& handle, const py::args& names)
{
    std::vector<std::string> asked;
    for (const py::handle name : names) {
        // The bare py::args accepts objects of any type, so the check is made here; otherwise the
        // cast would fail with a message that says nothing about parameter names.
        if (!py::isinstance<py::str>(name))
            throw py::type_error("parameter names are strings, e.g. get(\"stretch\")");
        // Keeps the table's own spelling, because the values are looked up by it further down.
        asked.push_back(torvane::ParameterNamed(name.cast<std::string>()).name);
    }
    const torvane::ParameterValues values = Read(handle);
    // get("stretch") gives 60, not (60,), so a script can use the result directly as a number.
    if (asked.size() == 1)
        return py::int_(values.at(asked.front()));
    if (!asked.empty()) {
        py::tuple picked(asked.size());
        // Filled in the order asked. A name asked twice fills two places, since the list is not
        // cleared of duplicates.
        for (std::size_t i = 0; i < asked.size(); ++i)
            picked[i] = py::int_(values.at(asked[i]));
        return picked;
    }
    py::dict all;
    // Follows the parameter table rather than the values map, so the dict's keys come in the
    // table's order, spelled for Python.
    for (const torvane::ParameterInfo& parameter : torvane::Parameters())
        all[py::str(PythonName(parameter.name))] = values.at(parameter.name);
    return all;
}

// {name: (before, after)} for every parameter a write changes.
py::dict ChangesOf(const torvane::Changes& changes)
{
    // No changes give an empty dict, never None, so a script can test the result of set() or
    // load() for truth.
    py::dict result;
    for (const auto& [name, change] : changes)
        result[py::str(PythonName(name))] = py::make_tuple(change.before, change.after);
    return result;
}

// dry_run is a named keyword of its own in the binding, so it does not land in values. For
// example, set(stretch=60, dry_run=True) arrives here with dryRun true and only stretch in values.
py::dict Set(ServoHandle& handle, bool dryRun, const py::kwargs& values)
{
    // Also reached by set(dry_run=True) alone, which names no parameter.
    if (values.empty())
        throw py::type_error("name the parameters to set, e.g. set(stretch=60, punch=2)");
    // The keywords are Python objects, so they must be converted here, before the GIL is released;
    // the lambda then works on plain C++ values.
    const torvane::ParameterValues parameters = ParametersOfKeywords(values);
    return ChangesOf(WithoutGil([&] { return handle.servo.Set(parameters, {.dryRun = dryRun}); }));
}

int Probe(ServoHandle& handle)
{
    return WithoutGil([&] { return handle.servo.Probe(); });
}

int Free(ServoHandle& handle)
{
    return WithoutGil([&] { return handle.servo.Free(); });
}

// Takes exactly one of the two targets. The position is passed on in servo units, while degrees go
// to MoveToAngle, which does the conversion.
int Move(ServoHandle& handle, std::optional<int> position, std::optional<double> angle)
{
    // Equal flags mean that both or neither were given. The test is on presence, not on the
    // number, so move(angle=0) is a valid request for the centre.
    if (position.has_value() == angle.has_value())
        throw py::type_error("give a position (servo units, 7500 at the centre) or angle= (degrees), not both");
    if (position)
        return WithoutGil([&] { return handle.servo.Move(*position); });
    return WithoutGil([&] { return handle.servo.MoveToAngle(*angle); });
}

// With a path the library writes the file and the script gets None; without one nothing is saved
// and the text is returned.
py::object Dump(ServoHandle& handle, const std::optional<std::filesystem::path>& path)
{
    const torvane::DumpResult dump =
            WithoutGil([&] { return path ? handle.servo.Dump(*path) : handle.servo.DumpText(); });
    // Comes after the dump has finished, so when warnings are raised as errors the script gets the
    // exception instead of the result, but a file already written stays.
    if (!dump.checkWordsPass)
        Warn(dump.warning);
    // Both branches of the conditional need one common type, so None is wrapped as py::object and
    // the str converts to it.
    return path ? py::object(py::none()) : py::str(dump.text);
}

// Returns the changes for a dry run as well. The options hold a callback that refers to path,
// which is sound because Load finishes before this function returns.
py::dict Load(ServoHandle& handle, const std::filesystem::path& path, bool dryRun, bool onlyPresent)
{
    torvane::LoadOptions options{.dryRun = dryRun, .onlyPresent = onlyPresent};
    // Told before anything is written, so warnings raised as errors write nothing.
    options.beforeWriting = [&](const std::vector<std::string>& filledWithDefaults) {
        // Load calls this from inside WithoutGil, so the GIL must be taken back before Python's
        // warning machinery is used. The scope gives it up again on every way out, including an
        // exception from Warn, which leaves through Load.
        const py::gil_scoped_acquire gil;
        for (const std::string& filled : filledWithDefaults)
            Warn(path.string() + ": " + filled + " written as the default of a key it lacks or cannot read");
    };
    const torvane::LoadReport report = WithoutGil([&] { return handle.servo.Load(path, options); });
    return ChangesOf(report.changes);
}

// Works on the handle's own servo, not on a copy, so the script's object keeps addressing the
// servo after the change. The same holds for ChangeRate.
void ChangeId(ServoHandle& handle, int newId)
{
    WithoutGil([&] { handle.servo.ChangeId(newId); });
}

void ChangeRate(ServoHandle& handle, int newRate)
{
    WithoutGil([&] { handle.servo.ChangeRate(newRate); });
}

// For example "<torvane.Servo id=3 rate=115200 on /dev/ttyUSB0>".
std::string Describe(const ServoHandle& handle)
{
    return "<torvane.Servo id=" + std::to_string(handle.servo.id()) + " rate=" + std::to_string(handle.servo.rate()) +
           " on " + handle.servo.port() + ">";
}

}  // namespace

// Binds no constructor, so calling Servo(...) in a script raises TypeError; objects come only from
// C++ code that returns a ServoHandle. The argument lists must match the functions' parameters in
// order: a new parameter of Set, for instance, has to go before its kwargs, which pybind11
// requires to be last.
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
                    "id", [](const ServoHandle& handle) { return handle.servo.id(); }, "The servo's ID, 0..31.")
            .def_property_readonly(
                    "rate", [](const ServoHandle& handle) { return handle.servo.rate(); }, "The servo's bit rate.")
            .def_property_readonly(
                    "line", [](const ServoHandle& handle) { return handle.line; }, "The Line the servo is on.")
            .def("__repr__", &Describe)
            .def("probe", &Probe, R"(Asks the servo for its live stretch (a read that changes nothing).

Returns the stretch once the servo answered; raises NoAnswer when it does not.
line.servo(id, rate=) with both given sends nothing: probe() tells whether the
servo is there.)")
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
                        // With the defaults, hz=10 and no count, the script gets an item every
                        // tenth of a second without end.
                        return Follow(servo, hz, count);
                    },
                    py::arg("hz") = 10, py::arg("count") = py::none(),
                    R"(Follows the servo's position as it is turned by hand.

Returns an iterator of (time, position, angle): one free request every 1/hz
seconds (hz 1..10000, as fast as the line answers), `count` items or endless.
A request the servo misses is sent again on the next tick; five missed in a
row raise NoAnswer.

    for time, position, angle in servo.follow(hz=50, count=500):
        print(time, position, angle))")
            .def("dump", &Dump, py::arg("path") = py::none(), R"(Saves the servo's settings as an .SVB file.

The file holds the values as the window shows them after a read, byte for byte
as it saves them. A file is replaced only when it is already a parameter file of
this user (checked before the servo is read). Without a path the file's text is
returned instead. Warns (RuntimeWarning) when the block fails the check-word
guard. Raises FileError when the file cannot be written.)")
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
object addresses it there. Its own rate writes nothing once the servo answered
there (NoAnswer when it does not).)");
}

}  // namespace torvane::python
