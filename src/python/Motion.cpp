/*
 * Gives Python the Motion class and adds play to the Line class that is already bound. Values from
 * Python are checked and copied into a C++ Motion frame by frame; FramesOf goes the other way and
 * builds plain dicts from it. Play hands a finished motion to the line with the GIL released and
 * turns the report into a dict once the GIL is held again.
 */
#include "Motion.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>

#include "Checks.h"
#include "Line.h"

namespace torvane::python {
namespace {

namespace py = pybind11;
using torvane::Ease;
using torvane::Motion;

// A factory for py::init: pybind11 moves the returned value into the new Python object.
Motion Made(int rate) { return Motion(rate); }

// None becomes an empty map, so a frame added without speed or stretch holds no such values.
// Anything else goes through ServoValuesOf, which is given the argument's name.
std::map<int, int> OptionalServoValues(const py::object& values, const char* name)
{
    return values.is_none() ? std::map<int, int>{} : ServoValuesOf(values, name);
}

// The word for ease is compared exactly, so "Smooth" raises InvalidValue. That test comes first,
// before the other arguments are converted, and a throw anywhere here leaves the motion without
// the new frame.
void AddFrame(Motion& motion, const py::object& positions, double duration, std::optional<std::string> name,
              const py::object& speed, const py::object& stretch, const std::string& ease)
{
    if (ease != "linear" && ease != "smooth")
        ThrowInvalidValue("ease \"" + ease + "\": linear or smooth");
    // A braced list is evaluated from left to right: with both a bad duration and bad positions,
    // the duration is the one reported. A missing name is stored as empty text.
    motion.AddFrame({name.value_or(""), CheckedFrameDuration(duration), ServoValuesOf(positions, "positions"),
                     OptionalServoValues(speed, "speed"), OptionalServoValues(stretch, "stretch"),
                     ease == "smooth" ? Ease::Smooth : Ease::Linear});
}

// Builds new dicts at each call, so changing one in Python does not change the motion.
py::list FramesOf(const Motion& motion)
{
    py::list frames;
    for (const torvane::Frame& frame : motion.frames()) {
        py::dict object;
        // Empty text stands for no name, so a frame added with name="" reads back as None too.
        object["name"] = frame.name.empty() ? py::object(py::none()) : py::str(frame.name);
        object["duration"] = std::chrono::duration<double>(frame.duration).count();
        object["positions"] = frame.positions;
        object["speed"] = frame.speed;
        object["stretch"] = frame.stretch;
        object["ease"] = torvane::EaseName(frame.ease);
        frames.append(object);
    }
    return frames;
}

py::dict Play(const LineHandle& line, const Motion& motion, int hz, double tempo, int loop, bool freeAtEnd)
{
    const torvane::PlayOptions options{.hz = hz, .tempo = tempo, .loops = loop, .freeAtEnd = freeAtEnd};
    // Both references stay valid with the GIL released, because the Python call that led here
    // holds its arguments until it returns.
    const torvane::PlayReport report = WithoutGil([&] { return line->Play(motion, options); });
    // Comes before the dict is built: when this raises, the caller gets the exception and no
    // report of a play cut short.
    RaiseIfInterrupted();
    py::dict result;
    result["ticks"] = report.ticks;
    result["overruns"] = report.overruns;
    result["skipped"] = report.skipped;
    result["elapsed"] = std::chrono::duration<double>(report.elapsed).count();
    result["planned"] = std::chrono::duration<double>(report.planned).count();
    result["mean_tick"] = std::chrono::duration<double>(report.meanTick).count();
    result["misses"] = report.misses;
    return result;
}

}  // namespace

void BindMotion(py::module_& module)
{
    py::class_<Motion>(module, "Motion", R"(A motion: frames of poses of several servos at one rate.

Motion(rate=1250000) starts an empty one; Motion.load(path) reads a motion file.
    m = torvane.Motion(rate=1250000)
    m.add_frame({3: 7500, 4: 7500}, 0.8, name="stand")
    m.add_frame({3: 9000, 4: 6000}, 0.5, name="kneel", speed={3: 60}, ease="smooth")
    m.save("kneel.json")
The first frame lists every servo of the motion; a later one may leave a servo
out (it holds its target). Raises InvalidValue naming the frame and field for
anything a motion cannot hold.)")
            .def(py::init(&Made), py::kw_only(), py::arg("rate"))
            .def_static("load", &Motion::Load, py::arg("path"), "Reads a motion file; FileError names what is wrong.")
            .def("save", &Motion::Save, py::arg("path"),
                 "Writes the motion file (replaced whole, never half written); FileError when it cannot.")
            .def("add_frame", &AddFrame, py::arg("positions"), py::arg("duration"), py::kw_only(),
                 py::arg("name") = py::none(), py::arg("speed") = py::none(), py::arg("stretch") = py::none(),
                 py::arg("ease") = "linear",
                 "Appends a frame: positions {id: 1..16383}, duration in seconds, speed and stretch\n"
                 "{id: 0..127} set before it starts, ease \"linear\" or \"smooth\".")
            .def_property_readonly("rate", [](const Motion& motion) { return motion.rate(); })
            .def_property_readonly("frames", &FramesOf, "The frames as dicts.")
            .def("__len__", [](const Motion& motion) { return motion.frames().size(); });
    // Play is defined here but belongs to a class bound elsewhere, so it is set as an attribute.
    // is_method makes it bind like a method, with the line as its first argument, and has to stand
    // before the py::arg entries, since pybind11 adds the entry for self when it meets the first
    // of them.
    module.attr("Line").attr("play") = py::cpp_function(
            &Play, py::name("play"), py::is_method(module.attr("Line")), py::arg("motion"), py::kw_only(),
            py::arg("hz") = 50, py::arg("tempo") = 1.0, py::arg("loop") = 1, py::arg("free_at_end") = false,
            R"(Plays a motion on this line's servos; returns a dict of ticks, overruns,
skipped, elapsed, planned and mean_tick (seconds; 1 / mean_tick is the hz this
line holds for these servos), and misses ({id: answers missed}).

Every servo is found at the motion's rate and every target checked against its
limiters first (InvalidValue, nothing sent). The first frame goes out at once,
each later one is interpolated at hz ticks a second; tempo 2 plays twice as
fast; loop 0 plays until Ctrl+C. Ctrl+C raises KeyboardInterrupt within a tick:
the servos hold their last targets (never let go). A servo that misses an
answer hears its target again on the next tick (counted in misses); one that
misses five in a row, or fails otherwise, raises (NoAnswer, ...) naming it and
the frame, the other servos holding their last targets. Line.close() on
another thread stops the play before its next frame (PortError: the line was
closed).)");
}

}  // namespace torvane::python
