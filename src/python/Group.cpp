#include "Group.h"

#include <pybind11/stl.h>

#include <cmath>
#include <set>

#include "Checks.h"
#include "Errors.h"
#include "Line.h"
#include "Playing.h"
#include "servo/motion/MotionLine.h"

namespace torvane::python {
namespace {

namespace py = pybind11;
using servo::motion::Motion;
using servo::motion::ServoValues;

struct GroupHandle {
    std::shared_ptr<LineState> line;
    std::vector<int> ids;  // in ID order
    int rate;
};

// The rate given, else the line's, else the one every servo answers at.
int GroupRate(const std::shared_ptr<LineState>& state, const std::vector<int>& ids, std::optional<int> rate)
{
    if (rate)
        return CheckedRate(*rate);
    if (state->rate)
        return *state->rate;
    const auto line = state->Use();
    std::optional<servo::ServoAddress> first;
    for (const int id : ids) {
        PythonSignals signals;
        const servo::ServoSearch search = WithoutGil([&] {
            return servo::FindServo(line->Session(), {id, std::nullopt}, signals.Request());
        });
        signals.RaiseIfStopped();
        if (!search.ok())
            RaiseExchangeFailure(state->port, std::nullopt, search.status, search.systemError,
                                 search.problem.empty() ? "servo " + std::to_string(id) + " was not found"
                                                        : search.problem);
        if (first && search.servo.bitRate != first->bitRate)
            RaiseInvalidValue("servo " + std::to_string(first->id) + " answers at " + std::to_string(first->bitRate) +
                              " bit/s and servo " + std::to_string(id) + " at " + std::to_string(search.servo.bitRate) +
                              " bit/s: give the group one rate");
        first = first.value_or(search.servo);
    }
    return first->bitRate;
}

GroupHandle MakeGroup(const std::shared_ptr<LineState>& state, const std::vector<int>& ids, std::optional<int> rate)
{
    if (ids.empty())
        RaiseInvalidValue("a group needs at least one servo ID");
    std::set<int> unique;
    for (const int id : ids)
        unique.insert(CheckedId(id));
    const std::vector<int> sorted(unique.begin(), unique.end());
    return {state, sorted, GroupRate(state, sorted, rate)};
}

std::map<int, int> Free(const GroupHandle& group)
{
    const auto line = group.line->Use();
    const servo::motion::GroupMoveResult freed =
            WithoutGil([&] { return servo::motion::FreeGroup(line->Session(), group.rate, group.ids); });
    if (freed.failedId)
        RaiseExchangeFailure(group.line->port, servo::ServoAddress{*freed.failedId, group.rate}, freed.status,
                             freed.systemError);
    for (const int id : group.ids)
        group.line->lastTargets.erase(id);
    return {freed.reported.begin(), freed.reported.end()};
}

std::map<int, int> Move(const GroupHandle& group, const std::map<int, int>& targets, double duration,
                        std::optional<int> speed, std::optional<int> stretch)
{
    if (targets.empty())
        RaiseInvalidValue("no targets: give {id: position}");
    for (const auto& [id, target] : targets)
        if (std::find(group.ids.begin(), group.ids.end(), id) == group.ids.end())
            RaiseInvalidValue("servo " + std::to_string(id) + " is not in this group");
    if (!std::isfinite(duration) || duration < 0 || duration > 3600)
        RaiseInvalidValue("duration " + std::to_string(duration) + " s: 0..3600");
    // From where this line last sent each servo (a servo with no target yet
    // goes straight to its new one), over the duration.
    Motion motion;
    motion.rate = group.rate;
    ServoValues from;
    for (const auto& [id, target] : targets) {
        const auto last = group.line->lastTargets.find(id);
        from[id] = last == group.line->lastTargets.end() ? target : last->second;
    }
    ServoValues live;
    motion.frames.push_back({"", 1, from, {}, {}, servo::motion::Ease::Linear});
    for (const auto& [id, target] : targets) {
        if (speed)
            motion.frames.front().speed[id] = *speed;
        if (stretch)
            motion.frames.front().stretch[id] = *stretch;
    }
    motion.frames.push_back({"",
                             std::max(1, static_cast<int>(std::lround(duration * 1000))),
                             ServoValues(targets.begin(), targets.end()),
                             {},
                             {},
                             servo::motion::Ease::Linear});
    if (auto problem = servo::motion::CheckMotion(motion))
        RaiseInvalidValue(*problem);
    const servo::motion::PlayReport report = PlayOnLine(group.line, motion, {});
    return {report.lastSent.begin(), report.lastSent.end()};
}

}  // namespace

void BindGroup(py::module_& module)
{
    py::class_<GroupHandle>(module, "Group", R"(Several servos of one line at one rate: Line.group([3, 4]).

    g = line.group([3, 4])
    pose = g.free()                     # {3: 7480, 4: 8012}: posed by hand, read back
    g.move({3: 7500, 4: 8000}, duration=0.5, speed=80)
)")
            .def_property_readonly("ids", [](const GroupHandle& group) { return group.ids; })
            .def_property_readonly("rate", [](const GroupHandle& group) { return group.rate; })
            .def("free", &Free,
                 "The free request to each servo: they go free, so they can be posed by hand.\n"
                 "Returns {id: position}, the positions they reported.")
            .def("move", &Move, py::arg("targets"), py::arg("duration") = 0.5, py::kw_only(),
                 py::arg("speed") = py::none(), py::arg("stretch") = py::none(),
                 R"(Moves the servos to {id: position} over duration seconds, interpolated from the
last target this line sent to each (a servo with none goes straight there);
speed and stretch (0..127) are set first. Every target is checked against its
servo's limiters before anything is sent (InvalidValue). Ctrl+C raises
KeyboardInterrupt within a tick; the servos hold their last targets.
Returns {id: target} as last sent.)")
            .def("__repr__", [](const GroupHandle& group) {
                std::string ids;
                for (const int id : group.ids)
                    ids += (ids.empty() ? "" : ", ") + std::to_string(id);
                return "<torvane.Group [" + ids + "] at " + std::to_string(group.rate) + " bit/s on " +
                       group.line->port + ">";
            });
    module.attr("Line").attr("group") =
            py::cpp_function(&MakeGroup, py::name("group"), py::is_method(module.attr("Line")), py::arg("ids"),
                             py::arg("rate") = py::none(),
                             "A Group of these servo IDs at one rate: the rate given, else the line's, else the\n"
                             "one each servo is found at (they must share it).");
}

}  // namespace torvane::python
