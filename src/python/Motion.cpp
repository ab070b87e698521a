#include "Motion.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>

#include "Checks.h"
#include "Errors.h"
#include "Line.h"
#include "Playing.h"
#include "servo/motion/MotionFile.h"
#include "servo/motion/MotionLine.h"

namespace torvane::python {
namespace {

namespace py = pybind11;
using servo::motion::Ease;
using servo::motion::Motion;
using servo::motion::MotionFrame;
using servo::motion::ServoValues;

ServoValues ValuesOf(const std::optional<std::map<int, int>>& values)
{
    return values ? ServoValues(values->begin(), values->end()) : ServoValues{};
}

Motion Load(const std::filesystem::path& path)
{
    try {
        return servo::motion::LoadMotion(path);
    } catch (const servo::motion::MotionError& error) {
        RaiseInvalidValue(error.what());
    }
}

void Save(const Motion& motion, const std::filesystem::path& path)
{
    try {
        servo::motion::SaveMotion(path, motion);
    } catch (const servo::motion::MotionError& error) {
        RaiseInvalidValue(error.what());
    }
}

Motion Made(int rate)
{
    Motion motion;
    motion.rate = CheckedRate(rate);
    return motion;
}

void AddFrame(Motion& motion, const std::map<int, int>& positions, double duration, std::optional<std::string> name,
              const std::optional<std::map<int, int>>& speed, const std::optional<std::map<int, int>>& stretch,
              const std::string& ease)
{
    if (ease != "linear" && ease != "smooth")
        RaiseInvalidValue("ease \"" + ease + "\": linear or smooth");
    if (!std::isfinite(duration) || duration <= 0 || duration > 3600)
        RaiseInvalidValue("duration " + std::to_string(duration) + " s: above 0, at most 3600");
    const int milliseconds = std::max(1, static_cast<int>(std::lround(duration * 1000)));
    motion.frames.push_back({name.value_or(""), milliseconds, ServoValues(positions.begin(), positions.end()),
                             ValuesOf(speed), ValuesOf(stretch), ease == "smooth" ? Ease::Smooth : Ease::Linear});
    if (auto problem = servo::motion::CheckMotion(motion)) {
        motion.frames.pop_back();
        RaiseInvalidValue(*problem);
    }
}

py::list FramesOf(const Motion& motion)
{
    py::list frames;
    for (const MotionFrame& frame : motion.frames) {
        py::dict object;
        object["name"] = frame.name.empty() ? py::object(py::none()) : py::str(frame.name);
        object["duration"] = frame.durationMs / 1000.0;
        object["positions"] = frame.positions;
        object["speed"] = frame.speed;
        object["stretch"] = frame.stretch;
        object["ease"] = servo::motion::EaseName(frame.ease);
        frames.append(object);
    }
    return frames;
}

py::dict Play(const std::shared_ptr<LineState>& state, const Motion& motion, int hz, double tempo, int loop,
              bool freeAtEnd)
{
    if (motion.frames.empty())
        RaiseInvalidValue("the motion has no frames");
    const servo::motion::PlayOptions options{hz, tempo, loop, freeAtEnd};
    if (auto problem = servo::motion::CheckPlayOptions(options))
        RaiseInvalidValue(*problem);
    const servo::motion::PlayReport report = PlayOnLine(state, motion, options);
    py::dict result;
    result["ticks"] = report.ticks;
    result["overruns"] = report.overruns;
    result["skipped"] = report.skipped;
    result["elapsed"] = std::chrono::duration<double>(report.elapsed).count();
    result["planned"] = std::chrono::duration<double>(report.planned).count();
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
            .def_static("load", &Load, py::arg("path"), "Reads a motion file; InvalidValue names what is wrong.")
            .def("save", &Save, py::arg("path"), "Writes the motion file (replaced whole, never half written).")
            .def("add_frame", &AddFrame, py::arg("positions"), py::arg("duration"), py::kw_only(),
                 py::arg("name") = py::none(), py::arg("speed") = py::none(), py::arg("stretch") = py::none(),
                 py::arg("ease") = "linear",
                 "Appends a frame: positions {id: 1..16383}, duration in seconds, speed and stretch\n"
                 "{id: 0..127} set before it starts, ease \"linear\" or \"smooth\".")
            .def_property_readonly("rate", [](const Motion& motion) { return motion.rate; })
            .def_property_readonly("frames", &FramesOf, "The frames as dicts.")
            .def("__len__", [](const Motion& motion) { return motion.frames.size(); });
    module.attr("Line").attr("play") = py::cpp_function(
            &Play, py::name("play"), py::is_method(module.attr("Line")), py::arg("motion"), py::kw_only(),
            py::arg("hz") = 50, py::arg("tempo") = 1.0, py::arg("loop") = 1, py::arg("free_at_end") = false,
            R"(Plays a motion on this line's servos; returns ticks, overruns, skipped, elapsed
and planned (seconds).

Every servo is found at the motion's rate and every target checked against its
limiters first (InvalidValue, nothing sent). The first frame goes out at once,
each later one is interpolated at hz ticks a second; tempo 2 plays twice as
fast; loop 0 plays until Ctrl+C. Ctrl+C raises KeyboardInterrupt within a tick:
the servos hold their last targets (never let go). A servo that stops answering
raises NoAnswer naming it and the frame.)");
}

}  // namespace torvane::python
