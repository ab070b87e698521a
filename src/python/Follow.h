#pragma once
// The iterator of Servo.follow(): a torvane::Follow, each answer a (time,
// position, angle) tuple. The wait between requests runs without the GIL and
// lets Ctrl+C (KeyboardInterrupt) through within a few milliseconds; a
// request the servo does not answer is sent again on the next tick, and five
// missed in a row raise NoAnswer (the caller may go on iterating).
#include <optional>

#include <pybind11/pybind11.h>

#include "Servo.h"

namespace torvane::python {

class Follow {
public:
    Follow(ServoHandle servo, int hz, std::optional<long long> count);
    pybind11::tuple Next();
    long Misses() const { return follow_.misses(); }

private:
    ServoHandle servo_;  // keeps the Python line alive
    torvane::Follow follow_;
};

void BindFollow(pybind11::module_& module);

}  // namespace torvane::python
