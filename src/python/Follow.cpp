/*
 * Paces free requests to one servo and hands each answer to Python as an iterator item. Next ends
 * the iteration or waits for the tick, sends the request, then sets the following tick and lowers
 * the remaining count, whether the servo answered or raised a torvane::Error. The constructor
 * makes the first tick due at once.
 */
#include "Follow.h"

#include <time.h>

#include "api/Failures.h"
#include "servo/Angles.h"

namespace torvane::python {
namespace py = pybind11;

Follow::Follow(ServoHandle servo, int hz, std::optional<long long> count)
    : servo_(std::move(servo)), left_(count), start_(Clock::now()), next_(start_)
{
    if (hz < 1 || hz > 10000)
        api::ThrowInvalidValue("hz " + std::to_string(hz) + " is outside 1..10000");
    if (count && *count < 0)
        api::ThrowInvalidValue("count " + std::to_string(*count) + " is negative");
    // Must follow the check of hz, which rules out a division by zero. At 4 Hz the period is 250
    // ms.
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hz;
}

void Follow::WaitForTick()
{
    while (Clock::now() < next_) {
        // Splits the deadline into whole seconds and nanoseconds: 12,345,678,901 ns becomes 12 s
        // and 345,678,901 ns. This relies on steady_clock counting from the same zero as
        // CLOCK_MONOTONIC. As the deadline is absolute, sleeping again after a signal adds no
        // drift.
        const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(next_.time_since_epoch()).count();
        const timespec due{static_cast<time_t>(since / 1'000'000'000), static_cast<long>(since % 1'000'000'000)};
        // A signal ends the sleep early; its Python handler (Ctrl+C) then runs here.
        WithoutGil([&] { return ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr); });
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
}

py::tuple Follow::Next()
{
    // An empty left_ means no limit. At zero each further call stops again, without waiting or
    // sending.
    if (left_ && *left_ == 0)
        throw py::stop_iteration();
    WaitForTick();
    // A request the servo does not answer still counts, so iterating again goes on.
    const auto counted = [this] {
        // Late ticks are dropped, not made up in a burst. With a 100 ms period and a tick at 0, an
        // answer at 30 ms leaves the next tick at 100 ms; one at 250 ms makes it due at 250 ms.
        next_ = std::max(next_ + period_, Clock::now());
        if (left_)
            --*left_;
    };
    int reported = 0;
    try {
        reported = WithoutGil([&] { return servo_.servo.Free(); });
    } catch (const torvane::Error&) {
        counted();
        throw;
    }
    const Clock::time_point now = Clock::now();
    counted();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    return py::make_tuple(seconds, reported, servo::AngleOfPosition(reported));
}

void BindFollow(py::module_& module)
{
    py::class_<Follow>(module, "Follow", R"(The positions of a servo let go, at a steady pace (Servo.follow()).

Each item is (time, position, angle): seconds since the first request, the
position the servo reported (servo units, 7500 at the centre) and its angle in
whole degrees. Iteration ends after `count` items, or never when count is None;
a request the servo does not answer raises NoAnswer, and iterating again goes on.)")
            .def(
                    "__iter__", [](py::object self) { return self; }, "The iterator itself.")
            .def("__next__", &Follow::Next, "Waits for the next tick, lets the servo go and returns what it reported.");
}

}  // namespace torvane::python
