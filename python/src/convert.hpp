#pragma once
// Argument and result conversion shared by the binding's classes. Arguments arrive as plain
// Python objects and are converted here, so that every error names its argument.

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/model/types.hpp"
#include "ostrel/parser/shared_text.hpp"

namespace ostrel_py {

namespace py = pybind11;

// Python int (or an object with __index__) to a 32-bit instance number: TypeError for other
// types, OverflowError for negative or too large values.
ostrel_model::EntityId to_entity_id(py::handle obj, const char* arg);
// A sequence (not a str) of instance numbers; every element is converted before any is used.
std::vector<ostrel_model::EntityId> to_entity_id_list(py::handle obj, const char* arg);
// Python int to an unsigned 64-bit position.
uint64_t to_index(py::handle obj, const char* arg);
// Python str to its UTF-8 text (valid while obj lives).
std::string_view to_text(py::handle obj, const char* arg);
// A Python str's UTF-8 text lent to a model: the model keeps a reference to the str instead of
// copying its bytes.
ostrel_parser::SharedText lend_text(py::handle obj, const char* arg);
// Python bool (exactly) to bool.
bool to_bool(py::handle obj, const char* arg);

py::str to_py_str(std::string_view text);
py::object to_py_optional_str(const std::optional<std::string>& text);
py::list to_py_id_list(const std::vector<ostrel_model::EntityId>& ids);
py::object attribute_to_python(const ostrel_model::AttributeValue& value);

[[noreturn]] void raise_overflow(const std::string& message);

}  // namespace ostrel_py
