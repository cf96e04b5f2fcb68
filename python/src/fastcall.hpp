#pragma once
// Module functions that users call once per element in their loops, bound as plain CPython
// functions (METH_FASTCALL with keywords) rather than through pybind11's general dispatcher,
// whose argument matching costs more than the work of a small call.

#include <pybind11/pybind11.h>

#include <exception>
#include <span>

namespace ostrel_py {

namespace py = pybind11;

// Matches positional and keyword arguments to `names`, the first `required` of them required:
// out[i] is the argument for names[i], or nullptr when not given. False, with a TypeError set,
// when they do not match.
bool match_arguments(const char* function, std::span<const char* const> names, std::size_t required,
                     PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

// Runs the body, turning C++ exceptions into the Python exception that pybind11 would raise.
template <class Body>
PyObject* translating_exceptions(Body&& body) noexcept {
    try {
        return body().release().ptr();
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (...) {
        py::detail::translate_exception(std::current_exception());
    }
    return nullptr;
}

// Adds a METH_FASTCALL | METH_KEYWORDS function to the module; `definition` must outlive it.
void add_fastcall_function(py::module_& m, PyMethodDef& definition);

}  // namespace ostrel_py
