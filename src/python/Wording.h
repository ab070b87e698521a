#pragma once
// A torvane::Error in a script's words: the library's problem, then the hint
// as a Python user acts on it ("Line.scan() lists the servos", "choose one
// with servo(id, rate=)", "torvane.Line(\"COM42\")", "hz=0", parameter names
// written with "_"), made from the error's fields as torvane/Error.hpp
// describes them.
#include <string>

#include "torvane/Error.hpp"

namespace torvane::python {

struct Wording {
    std::string message;  // the exception's text
    std::string remedy;  // what to do, or empty
};

Wording WordingOf(const torvane::Error& error);

}  // namespace torvane::python
