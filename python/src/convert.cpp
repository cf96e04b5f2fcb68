/*
 * Converts Python arguments to library values and library values back to Python objects. Integers
 * pass through to_unsigned, which holds the range rules, and text passes through to_text, on which
 * lend_text builds. Failures leave as C++ exceptions, either a py::type_error or an
 * error_already_set that carries an error set in the interpreter. The functions use the Python API
 * directly, so callers must hold the interpreter lock.
 */
#include "convert.hpp"

#include <limits>

namespace ostrel_py {

// error_already_set picks up the pending Python error when constructed, so the error has to be set
// before the throw.
void raise_overflow(const std::string& message) {
    PyErr_SetString(PyExc_OverflowError, message.c_str());
    throw py::error_already_set();
}

namespace {

std::string type_name_of(py::handle obj) { return Py_TYPE(obj.ptr())->tp_name; }

// Converts to a non-negative integer no larger than max; the caller names the argument.
uint64_t to_unsigned(py::handle obj, const char* arg, uint64_t max) {
    // Takes ints and objects with __index__ but no floats: 3.0 is refused and not cut to 3.
    PyObject* index = PyNumber_Index(obj.ptr());
    if (!index) {
        PyErr_Clear();
        throw py::type_error("argument '" + std::string(arg) + "': '" + type_name_of(obj) +
                             "' object cannot be interpreted as an integer");
    }
    // Owned from here on, so that the throws below release the new reference.
    py::object owned = py::reinterpret_steal<py::object>(index);
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(index, &overflow);
    // overflow is -1 below the range of long long, 1 above it and 0 inside, where the sign of
    // value decides.
    if (overflow < 0 || (overflow == 0 && value < 0))
        raise_overflow("argument '" + std::string(arg) + "': can't convert negative int to unsigned");
    uint64_t result = 0;
    if (overflow > 0) {
        // Values from 2^63 to 2^64 - 1 are too large for long long but fit the result. The error
        // must be asked for, because the failure value is also the valid number 2^64 - 1.
        result = PyLong_AsUnsignedLongLong(index);
        if (PyErr_Occurred()) {
            PyErr_Clear();
            raise_overflow("argument '" + std::string(arg) + "': out of range integral type conversion attempted");
        }
    } else {
        result = static_cast<uint64_t>(value);
    }
    if (result > max)
        raise_overflow("argument '" + std::string(arg) + "': out of range integral type conversion attempted");
    return result;
}

}  // namespace

// The cast loses nothing, since the limit is applied before it: 4294967295 passes and 4294967296
// raises OverflowError.
ostrel_model::EntityId to_entity_id(py::handle obj, const char* arg) {
    return ostrel_model::EntityId(static_cast<uint32_t>(to_unsigned(obj, arg, std::numeric_limits<uint32_t>::max())));
}

std::vector<ostrel_model::EntityId> to_entity_id_list(py::handle obj, const char* arg) {
    // A str passes the sequence test below, so it has to be refused first.
    if (PyUnicode_Check(obj.ptr())) throw py::type_error("Can't extract `str` to `Vec`");
    if (!PySequence_Check(obj.ptr()))
        throw py::type_error("argument '" + std::string(arg) + "': '" + type_name_of(obj) +
                             "' object cannot be converted to 'Sequence'");
    py::sequence seq = py::reinterpret_borrow<py::sequence>(obj);
    std::vector<ostrel_model::EntityId> ids;
    ids.reserve(seq.size());
    for (py::handle item : seq) ids.push_back(to_entity_id(item, arg));
    return ids;
}

uint64_t to_index(py::handle obj, const char* arg) {
    return to_unsigned(obj, arg, std::numeric_limits<uint64_t>::max());
}

// The view refers to the UTF-8 form that the str object itself caches, so nothing is copied. A str
// with lone surrogates has no such form, and Python's own error is passed on.
std::string_view to_text(py::handle obj, const char* arg) {
    if (!PyUnicode_Check(obj.ptr()))
        throw py::type_error("argument '" + std::string(arg) + "': '" + type_name_of(obj) +
                             "' object is not an instance of 'str'");
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj.ptr(), &size);
    if (!data) throw py::error_already_set();
    return std::string_view(data, static_cast<std::size_t>(size));
}

ostrel_parser::SharedText lend_text(py::handle obj, const char* arg) {
    std::string_view view = to_text(obj, arg);
    PyObject* ref = obj.ptr();
    // Taken before the owner exists. shared_ptr runs the deleter even when its constructor throws,
    // so the count stays balanced.
    Py_INCREF(ref);
    // The last holder may let go on any thread, so the release takes the interpreter lock.
    std::shared_ptr<const void> owner(ref, [](const void* p) {
        PyGILState_STATE state = PyGILState_Ensure();
        Py_DECREF(static_cast<PyObject*>(const_cast<void*>(p)));
        PyGILState_Release(state);
    });
    return ostrel_parser::SharedText{view, std::move(owner)};
}

// True and False pass, while 1, 0 and None raise TypeError. Comparing the address is enough, as
// there is a single True object.
bool to_bool(py::handle obj, const char* arg) {
    if (!PyBool_Check(obj.ptr()))
        throw py::type_error("argument '" + std::string(arg) + "': '" + type_name_of(obj) +
                             "' object is not an instance of 'bool'");
    return obj.ptr() == Py_True;
}

// Bytes that are not valid UTF-8 become U+FFFD and raise nothing, so one damaged string does not
// spoil a whole result.
py::str to_py_str(std::string_view text) {
    PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

py::object to_py_optional_str(const std::optional<std::string>& text) {
    if (!text) return py::none();
    return to_py_str(*text);
}

py::list to_py_id_list(const std::vector<ostrel_model::EntityId>& ids) {
    py::list out(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        PyObject* v = PyLong_FromUnsignedLong(ids[i].value);
        if (!v) throw py::error_already_set();
        // The list starts with empty slots, and this macro hands over the reference without
        // releasing an old one. If a later number fails, the list is freed correctly with slots
        // still empty.
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), v);
    }
    return out;
}

// Recurses into lists and typed values; a typed value becomes a tuple of its text and the list of
// its converted arguments. Some differences are lost: null and derived are both None, and a
// reference is a plain int like an integer.
py::object attribute_to_python(const ostrel_model::AttributeValue& value) {
    using ostrel_model::ValueKind;
    switch (value.kind()) {
        case ValueKind::Null:
        case ValueKind::Derived: return py::none();
        case ValueKind::EntityRef: return py::int_(value.ref_payload().value);
        case ValueKind::Bool: return py::bool_(value.bool_payload());
        case ValueKind::Integer: return py::int_(value.int_payload());
        case ValueKind::Float: return py::float_(value.float_payload());
        case ValueKind::String:
        case ValueKind::Enum: return to_py_str(value.text_payload());
        case ValueKind::List: {
            const auto& items = value.items_payload();
            py::list out(items.size());
            for (std::size_t i = 0; i < items.size(); ++i)
                PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), attribute_to_python(items[i]).release().ptr());
            return out;
        }
        case ValueKind::TypedValue: {
            const auto& args = value.items_payload();
            py::list converted(args.size());
            for (std::size_t i = 0; i < args.size(); ++i)
                PyList_SET_ITEM(converted.ptr(), static_cast<Py_ssize_t>(i), attribute_to_python(args[i]).release().ptr());
            return py::make_tuple(to_py_str(value.text_payload()), converted);
        }
    }
    return py::none();
}

}  // namespace ostrel_py
