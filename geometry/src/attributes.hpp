#pragma once
// Attribute reads shared by the processors.

#include <optional>
#include <string>

#include "ostrel/geometry/mesh.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry::detail {

inline std::optional<double> number_at(const ostrel_model::DecodedEntity& e, std::size_t index) {
    const ostrel_model::AttributeValue* a = e.attribute(index);
    return a ? a->as_float() : std::nullopt;
}

// A required number: "Missing <name>" at index when absent.
inline Result<double> required_number(const ostrel_model::DecodedEntity& e, std::size_t index, const char* name) {
    if (auto v = number_at(e, index)) return *v;
    return make_err(Error::missing(std::string("Missing ") + name, index));
}

// A required reference, fetched: MissingAttribute when not a reference, EntityNotFound when it
// does not resolve.
inline Result<ostrel_model::SharedEntity> required_ref(const ostrel_model::DecodedEntity& e, std::size_t index,
                                                       const std::string& missing_message,
                                                       const ostrel_model::EntityResolver& resolver) {
    auto id = e.ref_at(index);
    if (!id) return make_err(Error::missing(missing_message, index));
    ostrel_model::SharedEntity target = resolver.peek(*id);
    if (!target) return make_err(Error::not_found(*id));
    return target;
}

// A BOOLEAN or LOGICAL attribute; nullopt when unset, unknown or of another kind.
inline std::optional<bool> bool_at(const ostrel_model::DecodedEntity& e, std::size_t index) {
    const ostrel_model::AttributeValue* a = e.attribute(index);
    return a ? a->as_bool() : std::nullopt;
}

inline const ostrel_model::AttributeList* list_at(const ostrel_model::DecodedEntity& e, std::size_t index) {
    const ostrel_model::AttributeValue* a = e.attribute(index);
    return a ? a->as_list() : nullptr;
}

// (x, y, z) of a coordinate list with 0.0 for missing or non-numeric components.
inline Vec3 coordinates(const ostrel_model::AttributeValue& list) {
    Vec3 v;
    if (const auto* items = list.as_list()) {
        if (items->size() > 0) v.x = (*items)[0].as_float().value_or(0.0);
        if (items->size() > 1) v.y = (*items)[1].as_float().value_or(0.0);
        if (items->size() > 2) v.z = (*items)[2].as_float().value_or(0.0);
    }
    return v;
}

// The coordinate list (attribute 0) of an entity of any type referenced at a list item.
inline std::optional<Vec3> point_of(const ostrel_model::AttributeValue& item, const ostrel_model::EntityResolver& resolver) {
    auto id = item.as_entity_ref();
    if (!id) return std::nullopt;
    ostrel_model::SharedEntity p = resolver.peek(*id);
    if (!p || !list_at(*p, 0)) return std::nullopt;
    return coordinates(*p->attribute(0));
}

}  // namespace ostrel_geometry::detail
