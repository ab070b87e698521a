#pragma once
// Python objects of the module that would be empty shells when made without
// their constructor.
//
// Classes whose objects only the module makes (a Servo from Line.servo(), a
// Follow from Servo.follow(), a Port from ports()) get their C++ state as the
// object is made: such a class cannot be instantiated from Python, calling it
// or its __new__ raises TypeError. A Line made by Line.__new__ without
// Line.__init__ can be made, but using it raises TypeError.
#include <pybind11/pybind11.h>

namespace torvane::python {

void MadeByTheModuleOnly(const pybind11::handle& type);

// Turns pybind11's failure to find an object's C++ state into TypeError.
void RefuseObjectsMadeWithoutTheirConstructor();

}  // namespace torvane::python
