#include "entry_points.hpp"

#include <optional>
#include <string>
#include <vector>

#include "convert.hpp"
#include "ostrel/parser/file_text.hpp"
#include "ostrel/parser/input_warnings.hpp"
#include "ostrel/parser/parse_auto.hpp"
#include "ostrel/parser/step_parser.hpp"

namespace ostrel_py {

namespace {

using ostrel_parser::InputSource;

// ostrel.OstrelWarning; created once with the module and kept for the process's lifetime.
PyObject* warning_class = nullptr;

void warn(const std::vector<std::string>& messages) {
    for (const std::string& message : messages)
        if (PyErr_WarnEx(warning_class, message.c_str(), 1) < 0) throw py::error_already_set();
}

[[noreturn]] void raise_os_error(const std::string& message) {
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// The message may quote input bytes cut in the middle of a character: decoded leniently.
[[noreturn]] void raise_parse_error(const ostrel_model::ParseError& error) {
    PyErr_SetObject(PyExc_ValueError, to_py_str(error.message()).ptr());
    throw py::error_already_set();
}

// A path argument as open() takes it (str, bytes or os.PathLike; str names that are not valid
// UTF-8 carry surrogate escapes): the file-system name, and the object errors name the file by.
struct FilePath {
    std::string name;
    py::object given;
};

FilePath to_file_path(py::handle obj) {
    PyObject* fs = PyOS_FSPath(obj.ptr());
    if (!fs) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        throw py::type_error(std::string("argument 'path': expected str, bytes or os.PathLike object, not '") +
                             Py_TYPE(obj.ptr())->tp_name + "'");
    }
    py::object given = py::reinterpret_steal<py::object>(fs);
    py::object encoded = given;
    if (PyUnicode_Check(fs)) {
        PyObject* bytes = PyUnicode_EncodeFSDefault(fs);
        if (!bytes) throw py::error_already_set();
        encoded = py::reinterpret_steal<py::object>(bytes);
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(encoded.ptr(), &data, &size) < 0) throw py::error_already_set();
    return FilePath{std::string(data, static_cast<std::size_t>(size)), std::move(given)};
}

// The OSError subclass that matches the error number (FileNotFoundError, PermissionError, ...),
// with errno, strerror (the message) and filename set, as open() raises them.
[[noreturn]] void raise_file_error(const ostrel_parser::FileError& error, const py::object& given) {
    if (error.os_error == 0) raise_os_error(error.message);
    PyObject* exc = PyObject_CallFunction(PyExc_OSError, "isO", error.os_error, error.message.c_str(), given.ptr());
    if (!exc) throw py::error_already_set();
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
    Py_DECREF(exc);
    throw py::error_already_set();
}

std::string display_name(const FilePath& path) {
    py::str shown(py::repr(path.given));
    return std::string(shown);
}

}  // namespace

void register_warning(py::module_& m) {
    warning_class = PyErr_NewExceptionWithDoc(
        "ostrel.OstrelWarning",
        "Warning about input that was read, but probably not as meant: a file name passed as text, an IFCX\n"
        "document given to a STEP-only entry point, an empty or non-STEP input, or STEP text cut short.",
        PyExc_UserWarning, nullptr);
    if (!warning_class) throw py::error_already_set();
    m.add_object("OstrelWarning", py::reinterpret_borrow<py::object>(warning_class));
}

PyIfcModel parse_step(py::handle content, bool spatial_tree, bool properties) {
    ostrel_parser::SharedText text = lend_text(content, "content");
    std::shared_ptr<const ostrel_parser::ParsedModel> model;
    std::vector<std::string> warnings;
    {
        py::gil_scoped_release release;
        model = ostrel_parser::StepParser(spatial_tree, properties).run(text);
        warnings = ostrel_parser::input_warnings(text.view, *model, InputSource::StepText);
    }
    PyIfcModel out{std::move(model)};
    warn(warnings);
    return out;
}

PyIfcModel parse_auto_text(py::handle content) {
    ostrel_parser::SharedText text = lend_text(content, "content");
    std::optional<ostrel_model::Result<ostrel_model::SharedModel, ostrel_model::ParseError>> result;
    std::vector<std::string> warnings;
    {
        py::gil_scoped_release release;
        result.emplace(ostrel_parser::parse_auto(text));
        if (*result) warnings = ostrel_parser::input_warnings(text.view, *result->value(), InputSource::AnyText);
    }
    if (!*result) raise_parse_error(result->error());
    PyIfcModel out{std::move(*result).value()};
    warn(warnings);
    return out;
}

PyIfcModel parse_file(py::handle path_arg) {
    FilePath path = to_file_path(path_arg);
    if (path.name.find('\0') != std::string::npos) raise_os_error("file name contained an unexpected NUL byte");
    std::optional<ostrel_parser::FileError> file_error;
    std::optional<std::string> binary;
    std::optional<ostrel_model::Result<ostrel_model::SharedModel, ostrel_model::ParseError>> result;
    std::vector<std::string> warnings;
    {
        py::gil_scoped_release release;
        auto bytes = ostrel_parser::read_regular_file(path.name);
        if (!bytes) file_error = std::move(bytes).error();
        else binary = ostrel_parser::binary_content(bytes.value());
        if (bytes && !binary) {
            auto text = ostrel_parser::SharedText::adopt(ostrel_parser::utf8_or_windows_1252(std::move(bytes).value()));
            result.emplace(ostrel_parser::parse_auto(text));
            if (*result) warnings = ostrel_parser::input_warnings(text.view, *result->value(), InputSource::File);
        }
    }
    if (file_error) raise_file_error(*file_error, path.given);
    if (binary) raise_os_error("cannot read " + display_name(path) + ": it holds " + *binary + ", not IFC text (STEP or IFCX)");
    if (!*result) raise_parse_error(result->error());
    PyIfcModel out{std::move(*result).value()};
    warn(warnings);
    return out;
}

// Runs the pipeline without the interpreter lock; each report takes the lock to call back.
// Exceptions of the callback are swallowed, except KeyboardInterrupt and SystemExit, which are
// raised once the parse has finished.
PyIfcModel parse_with_progress(py::object content, py::object callback) {
    ostrel_parser::SharedText text = lend_text(content, "content");
    if (!PyCallable_Check(callback.ptr()))
        throw py::type_error(std::string("argument 'callback': '") + Py_TYPE(callback.ptr())->tp_name +
                             "' object is not callable");
    std::optional<py::error_already_set> interrupt;
    ostrel_parser::ProgressObserver observer = [&](std::string_view phase, float percent) {
        py::gil_scoped_acquire gil;
        try {
            callback(to_py_str(phase), static_cast<double>(percent));
        } catch (py::error_already_set& e) {
            if (!interrupt && (e.matches(PyExc_KeyboardInterrupt) || e.matches(PyExc_SystemExit)))
                interrupt.emplace(std::move(e));
        } catch (...) {
        }
    };
    std::shared_ptr<const ostrel_parser::ParsedModel> model;
    std::vector<std::string> warnings;
    {
        py::gil_scoped_release release;
        model = ostrel_parser::StepParser(true, true).run(text, &observer);
        warnings = ostrel_parser::input_warnings(text.view, *model, InputSource::StepText);
    }
    if (interrupt) {
        interrupt->restore();
        throw py::error_already_set();
    }
    PyIfcModel out{std::move(model)};
    warn(warnings);
    return out;
}

}  // namespace ostrel_py
