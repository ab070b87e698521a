#pragma once
// The iterator of Servo.follow(): one free request a period, each answer a
// (time, position, angle) tuple. The wait between requests runs without the
// GIL and lets Ctrl+C (KeyboardInterrupt) through at once; a request the
// servo does not answer raises, and the caller may go on iterating.
#include <chrono>
#include <memory>
#include <optional>

#include <pybind11/pybind11.h>

#include "Servo.h"

namespace torvane::python {

class Follow {
public:
    Follow(ServoHandle servo, int hz, std::optional<long long> count);
    pybind11::tuple Next();

private:
    using Clock = std::chrono::steady_clock;
    void WaitForTick();

    ServoHandle servo_;
    Clock::duration period_;
    std::optional<long long> left_;
    Clock::time_point start_;
    Clock::time_point next_;
};

void BindFollow(pybind11::module_& module);

}  // namespace torvane::python
