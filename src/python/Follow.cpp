/*
 * Wraps a torvane::Follow as a Python iterator: each step waits for one sample without the GIL,
 * then turns it into a tuple or ends the iteration.
 */
#include "Follow.h"

#include "Line.h"

namespace torvane::python {
namespace py = pybind11;

// servo_ is declared before follow_, so the handle is moved in first and follow_ is built from the
// member, not from the emptied parameter.
Follow::Follow(ServoHandle servo, int hz, std::optional<long long> count)
    : servo_(std::move(servo)), follow_(servo_.servo.Follow(hz, count))
{}

py::tuple Follow::Next()
{
    // An empty sample ends the iteration. A pending KeyboardInterrupt is raised before that test,
    // or StopIteration would take its place.
    const std::optional<torvane::FollowSample> sample = WithoutGil([&] { return follow_.Next(); });
    RaiseIfInterrupted();
    if (!sample)
        throw py::stop_iteration();
    // Fractions are kept: 1500 ms gives 1.5.
    const double seconds = std::chrono::duration<double>(sample->time).count();
    return py::make_tuple(seconds, sample->position, sample->angle);
}

void BindFollow(py::module_& module)
{
    py::class_<Follow>(module, "Follow", R"(The positions of a servo let go, at a steady pace (Servo.follow()).

Each item is (time, position, angle): seconds since the first request, the
position the servo reported (servo units, 7500 at the centre) and its angle in
whole degrees. Iteration ends after `count` items, or never when count is None.
A request the servo does not answer is sent again on the next tick (counted in
`misses`); five missed in a row raise NoAnswer, and iterating again goes on.
Line.close() on another thread ends it before the next request (PortError).)")
            .def(
                    "__iter__", [](py::object self) { return self; }, "The iterator itself.")
            .def("__next__", &Follow::Next, "Waits for the next tick, lets the servo go and returns what it reported.")
            .def_property_readonly("misses", &Follow::Misses, "The requests the servo did not answer so far.");
}

}  // namespace torvane::python
