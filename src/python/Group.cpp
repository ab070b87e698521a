/*
 * Lets a script free, move and teach several servos of one line together. A group is made from a
 * line and kept beside a shared reference to it. Python arguments are read and checked while the
 * GIL is held; the line's work then runs without it, and the map it returns becomes a dict. Making
 * a group and recording a pose are added as methods to the Line and Motion classes, which must
 * already be bound.
 */
#include "Group.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>

#include "Checks.h"
#include "Line.h"

namespace torvane::python {
namespace {

namespace py = pybind11;

// line shares ownership, so the C++ line lives on while a group uses it, even if the script drops
// its Line. Being declared first, it is released after group.
struct GroupHandle {
    LineHandle line;
    torvane::Group group;
};

GroupHandle MakeGroup(const LineHandle& line, const std::vector<int>& ids, std::optional<int> rate)
{
    // With no rate given this may search the line for the servos, so it waits without the GIL.
    return {line, WithoutGil([&] { return line->Group(ids, rate); })};
}

std::map<int, int> Free(GroupHandle& handle)
{
    return WithoutGil([&] { return handle.group.Free(); });
}

std::map<int, int> Move(GroupHandle& handle, const py::object& targets, double duration, std::optional<int> speed,
                        std::optional<int> stretch)
{
    // The Python object is turned into a plain map here, because nothing may touch it once the GIL
    // is released.
    const std::map<int, int> checked = ServoValuesOf(targets, "targets");
    if (!std::isfinite(duration) || duration < 0 || duration > 3600)
        ThrowInvalidValue("duration " + std::to_string(duration) + " s: 0..3600");
    // Rounds to whole milliseconds, at least one: 0.5 gives 500, while 0 and 0.0004 both round to
    // 0 and become 1. The check above has ruled out NaN and infinity, which lround cannot turn
    // into a usable number.
    const std::chrono::milliseconds glide(std::max(1L, std::lround(duration * 1000)));
    return WithoutGil([&] { return handle.group.Glide(checked, glide, {speed, stretch}); });
}

std::map<int, int> Record(torvane::Motion& motion, GroupHandle& handle, const std::filesystem::path& path,
                          double duration, std::optional<std::string> name)
{
    // Checked first, so a bad duration is refused before any servo is let go.
    const std::chrono::milliseconds frameDuration = CheckedFrameDuration(duration);
    return WithoutGil([&] { return motion.Record(handle.group, path, frameDuration, name.value_or(std::string())); });
}

}  // namespace

void BindGroup(py::module_& module)
{
    py::class_<GroupHandle>(module, "Group", R"(Several servos of one line at one rate: Line.group([3, 4]).

    g = line.group([3, 4])
    pose = g.free()                     # {3: 7480, 4: 8012}: posed by hand, read back
    g.move({3: 7500, 4: 8000}, duration=0.5, speed=80)
)")
            .def_property_readonly("ids", [](const GroupHandle& handle) { return handle.group.ids(); })
            .def_property_readonly("rate", [](const GroupHandle& handle) { return handle.group.rate(); })
            .def("free", &Free,
                 "The free request to each servo: they go free, so they can be posed by hand.\n"
                 "Returns {id: position}, the positions they reported.")
            .def("move", &Move, py::arg("targets"), py::arg("duration") = 0.5, py::kw_only(),
                 py::arg("speed") = py::none(), py::arg("stretch") = py::none(),
                 R"(Moves the servos to {id: position} over duration seconds, interpolated from the
last target this line sent to each by any call (Servo.move(), a group's move(), a
play), a servo with none or let go since going straight there;
speed and stretch (0..127) are set first. Every target is checked against its
servo's limiters before anything is sent (InvalidValue). Ctrl+C raises
KeyboardInterrupt within a tick; the servos hold their last targets.
Returns {id: target} as last sent.)")
            .def("__repr__", [](const GroupHandle& handle) {
                std::string ids;
                // The separator goes in only once ids holds text, so 3 and 4 give "3, 4".
                for (const int id : handle.group.ids())
                    ids += (ids.empty() ? "" : ", ") + std::to_string(id);
                return "<torvane.Group [" + ids + "] at " + std::to_string(handle.group.rate()) + " bit/s on " +
                       handle.line->port() + ">";
            });
    // is_method makes Python pass the Line itself as the first argument, which MakeGroup takes as
    // line. The attribute lookup throws if BindLine has not run.
    module.attr("Line").attr("group") =
            py::cpp_function(&MakeGroup, py::name("group"), py::is_method(module.attr("Line")), py::arg("ids"),
                             py::arg("rate") = py::none(),
                             "A Group of these servo IDs at one rate: the rate given, else the line's, else the\n"
                             "one each servo is found at (they must share it).");
    // Bound the same way: motion is the object the method is called on, and group is the first
    // argument the script writes.
    module.attr("Motion").attr("record") =
            py::cpp_function(&Record, py::name("record"), py::is_method(module.attr("Motion")), py::arg("group"),
                             py::arg("path"), py::arg("duration"), py::kw_only(), py::arg("name") = py::none(),
                             R"(Teaches a pose by hand: lets the group's servos go (each tells where it is), adds
their positions as a frame of duration seconds and saves the motion to path.
Checked before any servo is let go: the group's rate must be the motion's and its
servos the first frame's (InvalidValue), and the file must be writable there
(FileError). A save that fails once the servos are free raises FileError telling
the positions read; the frame stays in the motion. Returns {id: position}.)");
}

}  // namespace torvane::python
