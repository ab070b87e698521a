#pragma once
// The module's exceptions: each kind of torvane::Error (torvane/Error.hpp)
// raises its Python class, one to one.
//
//   torvane.Error                       every failure the module reports
//     NoAnswer                          no complete answer: no servo, a short answer
//     Refused                           an answer that cannot be taken (wrong, too long, a bad
//                                       echo), or a block write the check-word guard kept back,
//                                       or an ID or rate write onto a slot another servo holds
//       Ambiguous                       several servos answer where one was meant
//     PortError                         the port cannot be opened, failed, is gone or is closed
//     FileError (also OSError)          a file that cannot be read or written, or a bad one
//     UnknownParameter (also KeyError)  a name that is not in the parameter table
//     InvalidValue (also ValueError)    a value outside its range; nothing was sent
//
// Each carries `status` (a short word such as "short-answer"), `port`, `id`,
// `rate`, `remedy`, `errno`, a robot's `joint`, `line` and `frame`, a bad
// file's `file` and `field` (None where they do not apply), `servos` and
// `exit_status`; its text and remedy are worded for a script (Wording.h).
// A torvane::Stopped (the line's stop request saw Ctrl+C) raises the pending
// KeyboardInterrupt. The translation runs with the GIL held.
#include <pybind11/pybind11.h>

namespace torvane::python {

// Creates the exception classes in `module` and registers the translator.
void RegisterErrors(pybind11::module_& module);

}  // namespace torvane::python
