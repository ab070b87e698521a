#include "Errors.h"

#include <array>
#include <cstring>

#include "files/PrintableText.h"
#include "servo/session/FailureWords.h"
#include "servo/tasks/ServoSearch.h"
#include "torvane/Error.hpp"

namespace torvane::python {
namespace py = pybind11;
namespace {

using servo::Status;

constexpr std::size_t kKinds = 8;

// The classes, created once when the module is imported and kept for the
// life of the process (they must outlive every exception that is raised).
std::array<PyObject*, kKinds> classes{};

PyObject* ClassOf(ErrorKind kind) { return classes[static_cast<std::size_t>(kind)]; }

void AddClass(py::module_& module, ErrorKind kind, const char* name, const char* doc, py::tuple bases)
{
    const std::string qualified = std::string("torvane.") + name;
    PyObject* created = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    if (created == nullptr)
        throw py::error_already_set();
    classes[static_cast<std::size_t>(kind)] = created;
    module.add_object(name, py::handle(created));
}

// Text from C++ as Python reads it: names from the system or other users (a
// file name that is no UTF-8, a lock holder's process name) keep their bytes
// as escapes, so printing a message sends no control character to a terminal.
py::object TextOf(const std::string& text) { return py::str(files::Printable(text)); }

// The kind's exit status from the one table of failure kinds; the module's
// catch-all Error (a busy line) ends as a servo failure does.
int ExitStatusOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::NoAnswer:
        return torvane::ExitStatusOf(torvane::ErrorKind::NoAnswer);
    case ErrorKind::PortError:
        return torvane::ExitStatusOf(torvane::ErrorKind::PortError);
    case ErrorKind::FileError:
        return torvane::ExitStatusOf(torvane::ErrorKind::FileError);
    case ErrorKind::UnknownParameter:
        return torvane::ExitStatusOf(torvane::ErrorKind::UnknownParameter);
    case ErrorKind::InvalidValue:
        return torvane::ExitStatusOf(torvane::ErrorKind::InvalidValue);
    case ErrorKind::Ambiguous:
        return torvane::ExitStatusOf(torvane::ErrorKind::Ambiguous);
    case ErrorKind::Refused:
    case ErrorKind::Error:
        break;
    }
    return torvane::ExitStatusOf(torvane::ErrorKind::Refused);
}

py::object NoneOr(const std::optional<int>& value) { return value ? py::object(py::int_(*value)) : py::none(); }

void Raise(const ModuleError& error)
{
    PyObject* type = ClassOf(error.Kind());
    py::object message = TextOf(error.what());
    PyObject* made = PyObject_CallOneArg(type, message.ptr());
    if (made == nullptr)
        return;  // the call's own exception stays set
    py::object instance = py::reinterpret_steal<py::object>(made);
    instance.attr("status") = TextOf(error.StatusWord());
    instance.attr("port") = error.About().port.empty() ? py::object(py::none()) : TextOf(error.About().port);
    instance.attr("id") = NoneOr(error.About().id);
    instance.attr("rate") = NoneOr(error.About().rate);
    instance.attr("exit_status") = ExitStatusOf(error.Kind());
    PyErr_SetObject(type, instance.ptr());
}

ErrorKind KindOf(Status status)
{
    if (servo::IsPortFailure(status))
        return ErrorKind::PortError;
    switch (status) {
    case Status::NoAnswer:
    case Status::ShortAnswer:
        return ErrorKind::NoAnswer;
    case Status::BadEcho:
    case Status::LongAnswer:
    case Status::WrongAnswer:
        return ErrorKind::Refused;
    case Status::InvalidValue:
        return ErrorKind::InvalidValue;
    default:
        return ErrorKind::Error;
    }
}

std::string Remedy(Status status) { return servo::Remedy(status, {"Line.scan()", "open the line again"}); }

}  // namespace

void RegisterErrors(py::module_& module)
{
    const py::handle exception(PyExc_Exception);
    AddClass(module, ErrorKind::Error, "Error",
             "Every failure of this module. Attributes: status (a short word, e.g. \"no-answer\"),\n"
             "port (the port's name), id and rate (the servo's, or None), and exit_status: 1 for\n"
             "the servo's failures, 2 for a choice, file, name or value to put right, 3 for the\n"
             "port or the line, as the torvane command line ends.",
             py::make_tuple(exception));
    const py::handle error(ClassOf(ErrorKind::Error));
    AddClass(module, ErrorKind::NoAnswer, "NoAnswer",
             "No complete answer came: no servo at that ID and rate, or the answer stopped\n"
             "short (status \"no-answer\", \"short-answer\").",
             py::make_tuple(error));
    AddClass(module, ErrorKind::Refused, "Refused",
             "An answer that cannot be taken (status \"wrong-answer\", \"long-answer\", \"bad-echo\"),\n"
             "or a block write kept back because the block read fails the check-word guard\n"
             "(status \"check-words\"), or an ID or rate write onto a slot another servo holds\n"
             "(status \"occupied\"): nothing was written then.",
             py::make_tuple(error));
    AddClass(module, ErrorKind::Ambiguous, "Ambiguous",
             "Several servos answer where one was meant (status \"several-servos\"): nothing was written.\n"
             "The message lists them; choose one with servo(id, rate=).",
             py::make_tuple(py::handle(ClassOf(ErrorKind::Refused))));
    AddClass(module, ErrorKind::PortError, "PortError",
             "The port cannot be opened (the message says why and what to do: permission,\n"
             "busy with the program that holds it, missing), failed, is gone, the line is closed,\n"
             "or nothing came back, not even the echo (status \"no-echo\": the adapter's TX and RX\n"
             "must both be on the servo line, and the line needs power).",
             py::make_tuple(error));
    AddClass(module, ErrorKind::FileError, "FileError",
             "An .SVB file that cannot be read, or a dump that cannot be saved (also an OSError).",
             py::make_tuple(error, py::handle(PyExc_OSError)));
    AddClass(module, ErrorKind::UnknownParameter, "UnknownParameter",
             "A parameter name that is not in the parameter table (also a KeyError); nothing was sent.",
             py::make_tuple(error, py::handle(PyExc_KeyError)));
    // A KeyError shows its message quoted; this one reads as a sentence.
    py::handle(ClassOf(ErrorKind::UnknownParameter)).attr("__str__") = py::handle(PyExc_BaseException).attr("__str__");
    AddClass(module, ErrorKind::InvalidValue, "InvalidValue",
             "A value outside its range, or a parameter that cannot be written (also a ValueError);\n"
             "nothing was sent.",
             py::make_tuple(error, py::handle(PyExc_ValueError)));

    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const ModuleError& error) {
            Raise(error);
        }
    });
}

void RaiseExchangeFailure(const std::string& port, const std::optional<servo::ServoAddress>& servo, Status status,
                          int systemError, const std::string& problem)
{
    const std::string what = (problem.empty() ? servo::Describe(status, systemError) : problem) + Remedy(status);
    Concerning about{port, std::nullopt, std::nullopt};
    std::string who = port;
    if (servo && KindOf(status) != ErrorKind::PortError) {
        about.id = servo->id;
        about.rate = servo->bitRate;
        who = servo::ServoSubject(port, *servo);
    }
    throw ModuleError(KindOf(status), who + ": " + what, StatusWord(status), about);
}

void CheckBlockWrite(const std::string& port, const servo::ServoAddress& servo, const servo::BlockWrite& write)
{
    using servo::WriteOutcome;
    switch (write.outcome) {
    case WriteOutcome::Done:
        return;
    case WriteOutcome::InvalidValue:
        RaiseInvalidValue(servo::Describe(Status::InvalidValue));
    case WriteOutcome::ReadFailed:
        RaiseExchangeFailure(port, servo, write.status, write.systemError);
    case WriteOutcome::NotWritable:
        throw ModuleError(ErrorKind::Refused, servo::ServoSubject(port, servo) + ": " + servo::CheckWordsRefusal(),
                          "check-words", {port, servo.id, servo.bitRate});
    case WriteOutcome::WriteFailed:
        if (KindOf(write.status) == ErrorKind::PortError)
            RaiseExchangeFailure(port, servo, write.status, write.systemError);
        RaiseExchangeFailure(port, servo, write.status, write.systemError,
                             "the block write was not confirmed (" + servo::Describe(write.status, write.systemError) +
                                     ") — read the servo back with get()");
    }
}

void RaiseInvalidValue(const std::string& message)
{
    throw ModuleError(ErrorKind::InvalidValue, message, StatusWord(Status::InvalidValue));
}

void RaiseSeveralServos(const std::string& port, const std::vector<servo::ServoAddress>& servos)
{
    throw ModuleError(ErrorKind::Ambiguous,
                      servo::SeveralServosText(port, servos) + ": choose one with servo(id, rate=)", "several-servos",
                      {port, std::nullopt, std::nullopt});
}

void RaiseOccupied(const std::string& port, const servo::ServoAddress& servo, const std::string& problem)
{
    throw ModuleError(ErrorKind::Refused, servo::ServoSubject(port, servo) + ": " + problem, "occupied",
                      {port, servo.id, servo.bitRate});
}

}  // namespace torvane::python
