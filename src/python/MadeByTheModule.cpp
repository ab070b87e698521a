#include "MadeByTheModule.h"

#include <cstring>
#include <exception>

namespace torvane::python {
namespace py = pybind11;

// pybind11 makes the objects it returns with tp_alloc, never through tp_new;
// a type without tp_new is one Python's own calls refuse to make.
void MadeByTheModuleOnly(const py::handle& type)
{
    auto* object = reinterpret_cast<PyTypeObject*>(type.ptr());
    object->tp_new = nullptr;
    PyType_Modified(object);
}

// pybind11 reports an object without C++ state as a failed cast of the object
// itself (a reference to nothing, or a holder never made), which it raises as
// RuntimeError; it is the caller's mistake.
void RefuseObjectsMadeWithoutTheirConstructor()
{
    py::register_local_exception_translator([](std::exception_ptr thrown) {
        constexpr const char* kNotMade = "this object was made without its constructor (__new__ alone), so it holds "
                                         "nothing to use: make it as the module's help says";
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const py::reference_cast_error&) {
            PyErr_SetString(PyExc_TypeError, kNotMade);
        } catch (const py::cast_error& error) {
            const bool noHolder = std::strstr(error.what(), "non-held to held") != nullptr;
            PyErr_SetString(PyExc_TypeError, noHolder ? kNotMade : error.what());
        }
    });
}

}  // namespace torvane::python
