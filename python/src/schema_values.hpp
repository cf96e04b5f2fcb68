#pragma once
// Python values of attributes read by name: references as entities, lists as tuples, logicals as
// True/False/None, enumerations as text, strings decoded, typed values by their wrapped value.

#include <pybind11/pybind11.h>

#include <memory>
#include <string_view>

#include "model_index.hpp"
#include "ostrel/model/types.hpp"
#include "ostrel/parser/ifcx/document.hpp"

namespace ostrel_py {

namespace py = pybind11;

using SharedIndex = std::shared_ptr<const ModelIndex>;

// A new Entity object for a decoded entity of the indexed model.
py::object wrap_entity(const SharedIndex& index, ostrel_model::SharedEntity entity);
// The entity an id names, or None when it does not resolve.
py::object entity_or_none(const SharedIndex& index, ostrel_model::EntityId id);
// A tuple of the entities the ids name, leaving out ids that do not resolve.
py::tuple entity_tuple(const SharedIndex& index, const std::vector<ostrel_model::EntityId>& ids);

// A STEP string's text decoded (ISO 10303-21 escapes) to a Python str.
py::str decoded_str(std::string_view raw);

// The value as an attribute of this kind reads: see the header comment.
py::object schema_value(const ostrel_model::AttributeValue& value, schema::AttributeKind kind, const SharedIndex& index);
// The same for a value whose kind the schema leaves open (a select or a property value).
py::object plain_value(const ostrel_model::AttributeValue& value, const SharedIndex& index);

// An IFCX attribute value: objects as dicts, arrays as lists, numbers, booleans, text, None.
py::object json_value(const ostrel_parser::ifcx::JsonValue& value);

}  // namespace ostrel_py
