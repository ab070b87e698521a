/*
 * Builds the module's exception classes and translates C++ exceptions into them. RegisterErrors
 * creates the base class first, then one class per error kind, and stores them in globals indexed
 * by the kind's number; after that it installs a translator that pybind11 runs when a bound
 * function throws. For a torvane::Error the translator calls Raise, which makes an instance with
 * the worded message, copies the error's details onto it as attributes and sets it as the current
 * Python exception. The globals are written only during registration.
 */
#include "Errors.h"

#include <array>

#include "Checks.h"
#include "Wording.h"
#include "files/PrintableText.h"
#include "torvane/Error.hpp"

namespace torvane::python {
namespace py = pybind11;
namespace {

// One slot per torvane::ErrorKind. The kind's number is used as an unchecked index into `classes`,
// so a new kind needs a larger count here and a row in the table in RegisterErrors.
constexpr std::size_t kKinds = 7;

// The classes, created once when the module is imported and kept for the
// life of the process (they must outlive every exception that is raised).
PyObject* errorClass = nullptr;
// Each slot is null until AddKind has filled it.
std::array<PyObject*, kKinds> classes{};

PyObject* ClassOf(torvane::ErrorKind kind) { return classes[static_cast<std::size_t>(kind)]; }

// Returns the reference that creation gave. The module takes a further one of its own, so the
// class survives even if its name is deleted from the module.
PyObject* AddClass(py::module_& module, const char* name, const char* doc, py::tuple bases)
{
    // Python splits this at the last dot: the part before becomes the class's __module__, the rest
    // its __name__.
    const std::string qualified = std::string("torvane.") + name;
    PyObject* created = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    // A null result means Python has already set an exception; this carries it on as a C++
    // exception so that the import fails with it.
    if (created == nullptr)
        throw py::error_already_set();
    module.add_object(name, py::handle(created));
    return created;
}

void AddKind(py::module_& module, torvane::ErrorKind kind, const char* name, const char* doc, py::tuple bases)
{
    classes[static_cast<std::size_t>(kind)] = AddClass(module, name, doc, std::move(bases));
}

// Text from C++ as Python reads it: names from the system or other users (a
// file name that is no UTF-8, a lock holder's process name) keep their bytes
// as escapes, so printing a message sends no control character to a terminal.
py::object TextOf(const std::string& text) { return py::str(files::Printable(text)); }

// Tests whether there is a value, not whether it is nonzero: servo ID 0 arrives as 0, not as None.
py::object NoneOr(const std::optional<int>& value) { return value ? py::object(py::int_(*value)) : py::none(); }

py::object NoneIfEmpty(const std::string& text) { return text.empty() ? py::object(py::none()) : TextOf(text); }

py::list ServosOf(const torvane::Error& error)
{
    py::list servos;
    for (const torvane::ServoAddress& servo : error.servos())
        servos.append(py::make_tuple(servo.id, servo.rate));
    return servos;
}

// The Python names nearest an unknown parameter's ("limit_high").
py::list SuggestionsOf(const torvane::Error& error)
{
    py::list names;
    for (const std::string& name : error.suggestions())
        names.append(PythonName(name));
    return names;
}

// Leaves a Python exception set in place of the C++ one. The class is called with the message
// alone, so str() of the exception gives just that text; all other details become attributes, with
// None where the error has nothing to tell.
void Raise(const torvane::Error& error)
{
    PyObject* type = ClassOf(error.kind());
    const Wording words = WordingOf(error);
    py::object message = TextOf(words.message);
    PyObject* made = PyObject_CallOneArg(type, message.ptr());
    if (made == nullptr)
        return;  // the call's own exception stays set
    // Takes over the new reference the call returned, so it is released when this function ends.
    py::object instance = py::reinterpret_steal<py::object>(made);
    instance.attr("status") = TextOf(error.status());
    instance.attr("port") = NoneIfEmpty(error.port());
    instance.attr("id") = NoneOr(error.id());
    instance.attr("rate") = NoneOr(error.rate());
    instance.attr("remedy") = NoneIfEmpty(words.remedy);
    instance.attr("servos") = ServosOf(error);
    instance.attr("suggestions") = SuggestionsOf(error);
    // An error code of zero means no system call failed and gives None. On a FileError, which is
    // also an OSError, this fills the errno field that OSError itself defines.
    instance.attr("errno") = error.code() ? py::object(py::int_(error.code().value())) : py::none();
    instance.attr("exit_status") = torvane::ExitStatusOf(error.kind());
    instance.attr("joint") = NoneIfEmpty(error.joint());
    instance.attr("line") = NoneIfEmpty(error.line());
    // Frames count from 0, so the optional is tested rather than the number; a failure in the
    // first frame reports 0.
    instance.attr("frame") = error.frame() ? py::object(py::int_(*error.frame())) : py::none();
    instance.attr("file") = NoneIfEmpty(error.file());
    instance.attr("field") = NoneIfEmpty(error.field());
    // Python takes its own reference to the instance here, so `instance` may let go of its one
    // afterwards.
    PyErr_SetObject(type, instance.ptr());
}

}  // namespace

void RegisterErrors(py::module_& module)
{
    const py::handle exception(PyExc_Exception);
    // Has to exist before the loop below, which uses it as a base class.
    errorClass = AddClass(module, "Error",
                          "Every failure of this module. Attributes: status (a short word, e.g. \"no-answer\"),\n"
                          "port (the port's name), id and rate (the servo's, or None), remedy (what to do, or\n"
                          "None), servos (the (id, rate) of each servo that answered where one was meant, or\n"
                          "that stands in the way of a write), suggestions (the parameter names nearest an\n"
                          "unknown one, e.g. [\"stretch\"] for \"strech\"), errno (the system's error number where a\n"
                          "system call failed, or None), and exit_status: 1 for the servo's failures, 2 for a\n"
                          "choice, file, name or value to put right, 3 for the port or the line, as the torvane\n"
                          "command line ends; and for a robot joint and line (their names in the robot file)\n"
                          "and frame (of a motion played, from 0), for a bad file file and field (or None).",
                          py::make_tuple(exception));
    // Each kind of torvane::Error, its class and what else it is for Python;
    // Ambiguous is a Refused.
    struct KindClass {
        torvane::ErrorKind kind;
        const char* name;
        const char* doc;
        // A builtin class added as a second base, so that an ordinary `except ValueError` also
        // catches InvalidValue; null where there is none.
        PyObject* alsoA;
    };
    // The order matters: Refused must stand before Ambiguous, whose base is looked up in `classes`
    // while the loop runs and would still be null otherwise.
    const KindClass kinds[] = {
            {torvane::ErrorKind::NoAnswer, "NoAnswer",
             "No complete answer came: no servo at that ID and rate, or the answer stopped\n"
             "short (status \"no-answer\", \"short-answer\").",
             nullptr},
            {torvane::ErrorKind::Refused, "Refused",
             "An answer that cannot be taken (status \"wrong-answer\", \"long-answer\", \"bad-echo\"),\n"
             "or a block write kept back because the block read fails the check-word guard\n"
             "(status \"check-words\"), or an ID or rate write onto a slot another servo holds\n"
             "(status \"occupied\"): nothing was written then.",
             nullptr},
            {torvane::ErrorKind::Ambiguous, "Ambiguous",
             "Several servos answer where one was meant (status \"several-servos\"): nothing was written.\n"
             "The message lists them; choose one with servo(id, rate=).",
             nullptr},
            {torvane::ErrorKind::PortError, "PortError",
             "The port cannot be opened (the message says why and what to do: permission,\n"
             "busy with the program that holds it, missing), failed, is gone, the line is closed,\n"
             "or nothing came back, not even the echo (status \"no-echo\": the adapter's TX and RX\n"
             "must both be on the servo line, and the line needs power), or the servos' answers came\n"
             "back without the echo (status \"answer-without-echo\": an adapter that does not hear\n"
             "what it sends, which Torvane does not work through).",
             nullptr},
            {torvane::ErrorKind::FileError, "FileError",
             "A file that cannot be read or written, or no valid .SVB, motion, robot or calibration\n"
             "file (also an OSError).",
             PyExc_OSError},
            {torvane::ErrorKind::UnknownParameter, "UnknownParameter",
             "A parameter name that is not in the parameter table (also a KeyError); nothing was sent.",
             PyExc_KeyError},
            {torvane::ErrorKind::InvalidValue, "InvalidValue",
             "A value outside its range, or a parameter that cannot be written (also a ValueError);\n"
             "nothing was sent.",
             PyExc_ValueError},
    };
    for (const KindClass& kind : kinds) {
        const py::handle base(kind.kind == torvane::ErrorKind::Ambiguous ? ClassOf(torvane::ErrorKind::Refused)
                                                                         : errorClass);
        // The module's own class comes first among the bases: UnknownParameter gets (Error,
        // KeyError), Ambiguous only (Refused).
        AddKind(module, kind.kind, kind.name, kind.doc,
                kind.alsoA ? py::make_tuple(base, py::handle(kind.alsoA)) : py::make_tuple(base));
    }
    // A KeyError shows its message quoted; this one reads as a sentence.
    py::handle(ClassOf(torvane::ErrorKind::UnknownParameter)).attr("__str__") =
            py::handle(PyExc_BaseException).attr("__str__");

    // pybind11 takes a plain function pointer here, so the lambda cannot capture anything and the
    // classes have to be globals. An exception that neither handler matches leaves the lambda
    // again, and pybind11 offers it to the other translators.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const torvane::Error& error) {
            Raise(error);
        } catch (const torvane::Stopped&) {
            // The stop request saw Ctrl+C, whose KeyboardInterrupt is pending.
            if (PyErr_Occurred() == nullptr)
                PyErr_SetNone(PyExc_KeyboardInterrupt);
        }
    });
}

}  // namespace torvane::python
