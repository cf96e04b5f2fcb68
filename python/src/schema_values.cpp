/*
 * Turns stored attribute values, entity ids and IFCX values into Python objects. schema_value
 * dispatches on the stored kind and recurses through lists and typed values, carrying an attribute
 * kind down with it so that an enumeration token can be read as a logical; plain_value enters the
 * same path with the open kind. References are fetched through the shared index, and STEP strings
 * pass through the escape decoder. json_value is a separate recursion that needs neither the index
 * nor the decoder.
 */
#include "schema_values.hpp"

#include "classes.hpp"
#include "convert.hpp"
#include "step_text.hpp"

namespace ostrel_py {

using ostrel_model::AttributeValue;
using ostrel_model::EntityId;
using ostrel_model::ValueKind;
using schema::AttributeKind;

namespace {

// T and F of a boolean or logical, and None for the unknown of a logical.
py::object logical(std::string_view text) {
    // Matching is exact and upper case; text that is none of these tokens comes back as a string
    // instead of raising an error.
    if (text == "T" || text == "TRUE") return py::bool_(true);
    if (text == "F" || text == "FALSE") return py::bool_(false);
    if (text == "U" || text == "UNKNOWN") return py::none();
    return to_py_str(text);
}

// The type name of a typed value replaces the attribute's kind for what it wraps: T inside
// IFCBOOLEAN reads as True, while T inside a type that falls through to Select stays the text T.
AttributeKind wrapped_kind(std::string_view type_name) {
    if (equal_ignoring_ascii_case(type_name, "IFCBOOLEAN")) return AttributeKind::Boolean;
    if (equal_ignoring_ascii_case(type_name, "IFCLOGICAL")) return AttributeKind::Logical;
    return AttributeKind::Select;
}

}  // namespace

py::object wrap_entity(const SharedIndex& index, ostrel_model::SharedEntity entity) {
    return py::cast(Entity{std::move(entity), index});
}

py::object entity_or_none(const SharedIndex& index, EntityId id) {
    auto entity = index->fetch(id);
    if (!entity) return py::none();
    return wrap_entity(index, std::move(entity));
}

py::tuple entity_tuple(const SharedIndex& index, const std::vector<EntityId>& ids) {
    py::list items;
    // The list comes first because the final length is unknown until each id has been fetched. If
    // the second of three ids does not resolve, the tuple has two items, so positions need not
    // match those in ids.
    for (EntityId id : ids)
        if (auto entity = index->fetch(id)) items.append(wrap_entity(index, std::move(entity)));
    return py::tuple(items);
}

py::str decoded_str(std::string_view raw) {
    if (is_plain_step_text(raw)) return to_py_str(raw);
    return to_py_str(decode_step_text(raw));
}

py::object schema_value(const AttributeValue& value, AttributeKind kind, const SharedIndex& index) {
    switch (value.kind()) {
    case ValueKind::Null:
    case ValueKind::Derived: return py::none();
    case ValueKind::EntityRef: return entity_or_none(index, value.ref_payload());
    case ValueKind::Bool: return py::bool_(value.bool_payload());
    case ValueKind::Integer: return py::int_(value.int_payload());
    case ValueKind::Float: return py::float_(value.float_payload());
    case ValueKind::String: return decoded_str(value.text_payload());
    case ValueKind::Enum:
        // The token alone cannot tell a logical from an enumeration item named T, so the kind
        // decides.
        if (kind == AttributeKind::Boolean || kind == AttributeKind::Logical) return logical(value.text_payload());
        return to_py_str(value.text_payload());
    case ValueKind::List: {
        const auto& items = value.items_payload();
        py::tuple out(items.size());
        // PyTuple_SET_ITEM takes over the reference, hence release(). The items inherit the list's
        // kind, so a list of logicals gives True, False and None.
        for (std::size_t i = 0; i < items.size(); ++i)
            PyTuple_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), schema_value(items[i], kind, index).release().ptr());
        return out;
    }
    case ValueKind::TypedValue: {
        const auto& args = value.items_payload();
        AttributeKind inner = wrapped_kind(value.text_payload());
        // A single argument is unwrapped to its bare value; several give a tuple, and none gives
        // an empty one.
        if (args.size() == 1) return schema_value(args[0], inner, index);
        py::tuple out(args.size());
        for (std::size_t i = 0; i < args.size(); ++i)
            PyTuple_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), schema_value(args[i], inner, index).release().ptr());
        return out;
    }
    }
    return py::none();
}

py::object plain_value(const AttributeValue& value, const SharedIndex& index) {
    return schema_value(value, AttributeKind::Select, index);
}

// JSON nests at most kMaxJsonDepth levels, which bounds the recursion.
py::object json_value(const ostrel_parser::ifcx::JsonValue& value) {
    using Kind = ostrel_parser::ifcx::JsonValue::Kind;
    switch (value.kind()) {
    case Kind::Null: return py::none();
    case Kind::Bool: return py::bool_(value.bool_value());
    case Kind::Unsigned: return py::int_(value.unsigned_value());
    case Kind::Signed: return py::int_(value.signed_value());
    case Kind::Float: return py::float_(value.float_value());
    // JSON text carries no STEP escapes, so a backslash here is literal and must not go through
    // decoded_str.
    case Kind::String: return to_py_str(value.string());
    case Kind::Array: {
        py::list out(value.items().size());
        for (std::size_t i = 0; i < value.items().size(); ++i)
            PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), json_value(value.items()[i]).release().ptr());
        return out;
    }
    case Kind::Object: {
        py::dict out;
        for (const auto& [key, member] : value.members()) out[to_py_str(key)] = json_value(member);
        return out;
    }
    }
    return py::none();
}

}  // namespace ostrel_py
