#include "ostrel/geometry/type_match.hpp"

#include "ostrel/model/schema.hpp"

namespace ostrel_geometry {

namespace {
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool is_type(const ostrel_model::IfcType& type, std::string_view name) {
    if (!type.is_unknown()) return equals_ignoring_case(ostrel_model::type_code_name(type.code()), name);
    return equals_ignoring_case(type.unknown_name(), name);
}

std::string type_display_name(const ostrel_model::IfcType& type) {
    if (!type.is_unknown()) return std::string(ostrel_model::type_code_name(type.code()));
    // A type without a code of its own is still named as the schemas spell it when one declares it;
    // only a name no schema knows stays as the file wrote it.
    using ostrel_model::schema::Schema;
    using ostrel_model::schema::SchemaId;
    for (SchemaId id : {SchemaId::Ifc4x3, SchemaId::Ifc4, SchemaId::Ifc2x3})
        if (const auto* entity = Schema::get(id).entity(type.unknown_name())) return std::string(entity->name());
    return type.unknown_name();
}

std::string type_key(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = upper(c);
    return key;
}

std::string type_key(const ostrel_model::IfcType& type) {
    return type_key(type.is_unknown() ? std::string_view(type.unknown_name()) : ostrel_model::type_code_name(type.code()));
}

}  // namespace ostrel_geometry
