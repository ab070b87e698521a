/*
 * Gives scripts a motion by joint names that can be built frame by frame, loaded, saved and looked
 * at. Python values are checked and converted before they reach the C++ motion, which holds the
 * state. Reading goes the other way: frames come back as freshly built dicts, so changing one does
 * not change the motion. Nothing here sends to a servo or releases the GIL.
 */
#include "JointMotion.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Checks.h"

namespace torvane::python {
namespace {

namespace py = pybind11;
using torvane::JointMotion;

JointMotion Made(const std::string& robot) { return JointMotion(robot); }

// None, the default for speed and stretch, gives an empty map. Anything else is converted by
// JointValuesOf, which is told the argument's name.
std::map<std::string, int> OptionalValues(const py::object& values, const char* name)
{
    return values.is_none() ? std::map<std::string, int>{} : JointValuesOf(values, name);
}

void AddFrame(JointMotion& motion, const py::object& positions, double duration, std::optional<std::string> name,
              const py::object& speed, const py::object& stretch, const std::string& ease)
{
    // The match is exact, so "Smooth" is refused. This has to come first: the choice below takes
    // whatever is not "smooth" as linear.
    if (ease != "linear" && ease != "smooth")
        ThrowInvalidValue("ease \"" + ease + "\": linear or smooth");
    // A braced list is evaluated left to right, so with several bad arguments the duration is
    // reported first, then positions, speed and stretch. AddFrame runs only when all have
    // converted, so a bad one leaves the motion as it was.
    motion.AddFrame({name.value_or(""), CheckedFrameDuration(duration), JointAnglesOf(positions, "positions_deg"),
                     OptionalValues(speed, "speed"), OptionalValues(stretch, "stretch"),
                     ease == "smooth" ? torvane::Ease::Smooth : torvane::Ease::Linear});
}

// The property builds the whole list again at each read, so it shows frames added since the last
// one.
py::list FramesOf(const JointMotion& motion)
{
    py::list frames;
    for (const torvane::JointFrame& frame : motion.frames())
        frames.append(FrameDict(frame));
    return frames;
}

}  // namespace

py::dict FrameDict(const torvane::JointFrame& frame)
{
    py::dict object;
    // An unnamed frame shows None, matching what add_frame takes. Both branches need one common
    // type, hence the py::object around none.
    object["name"] = frame.name.empty() ? py::object(py::none()) : py::str(frame.name);
    // Back to seconds with the fraction kept: 800 ms gives 0.8.
    object["duration"] = std::chrono::duration<double>(frame.duration).count();
    object["positions_deg"] = frame.positionsDeg;
    object["speed"] = frame.speed;
    object["stretch"] = frame.stretch;
    object["ease"] = torvane::EaseName(frame.ease);
    return object;
}

void BindJointMotion(py::module_& module)
{
    py::class_<JointMotion>(module, "JointMotion", R"(A motion by joint names: frames of joint angles in degrees.

JointMotion(robot="biped") starts an empty one for the robot of that name (its
robot file's `name`); JointMotion.load(path) reads a motion file by joint names.
    m = torvane.JointMotion(robot="biped")
    m.add_frame({"left_knee": 0, "right_knee": 0}, 0.8, name="stand")
    m.add_frame({"left_knee": -30, "right_knee": -30}, 0.5, name="kneel", speed={"left_knee": 60})
    m.save("kneel.json")
    robot.play(torvane.JointMotion.load("kneel.json"))
The first frame lists every joint of the motion; a later one may leave a joint
out (it holds its angle). Raises InvalidValue naming the frame and field for
anything a motion cannot hold; whether the joints are the robot's and every
angle within its joint's range, Robot.play checks before it sends anything.)")
            .def(py::init(&Made), py::kw_only(), py::arg("robot"))
            .def_static("load", &JointMotion::Load, py::arg("path"),
                        "Reads a motion file by joint names; FileError names what is wrong.")
            .def("save", &JointMotion::Save, py::arg("path"),
                 "Writes the motion file (replaced whole, never half written); FileError when it cannot.")
            .def("add_frame", &AddFrame, py::arg("positions_deg"), py::arg("duration"), py::kw_only(),
                 py::arg("name") = py::none(), py::arg("speed") = py::none(), py::arg("stretch") = py::none(),
                 py::arg("ease") = "linear",
                 "Appends a frame: positions_deg {joint: degrees}, duration in seconds, speed and\n"
                 "stretch {joint: 0..127} set before it starts, ease \"linear\" or \"smooth\".")
            .def_property_readonly(
                    "robot", [](const JointMotion& motion) { return motion.robot(); },
                    "The name of the robot it is for.")
            .def_property_readonly(
                    "joints", [](const JointMotion& motion) { return motion.joints(); },
                    "The joints of the motion (its first frame's), by name.")
            .def_property_readonly("frames", &FramesOf, "The frames as dicts.")
            .def("__len__", [](const JointMotion& motion) { return motion.frames().size(); })
            .def("__repr__", [](const JointMotion& motion) {
                // repr puts quotes around the name and escapes unprintable characters, so the text
                // stays on one line: 'biped', 2 frames.
                return "<torvane.JointMotion for " + py::repr(py::str(motion.robot())).cast<std::string>() + ", " +
                       std::to_string(motion.frames().size()) + " frames>";
            });
}

}  // namespace torvane::python
