#pragma once
// Entity types by name. The type registry recognises a closed list of types; every other entity
// carries its name as written in the file (any letter case). Geometry dispatches on names, so
// that kinds outside the list are handled the same way as those in it.

#include <string>
#include <string_view>

#include "ostrel/model/ifc_type.hpp"

namespace ostrel_geometry {

bool equals_ignoring_case(std::string_view a, std::string_view b);

// Whether the type is the one named (case-insensitively), recognised or not.
bool is_type(const ostrel_model::IfcType& type, std::string_view name);

// The type's name for messages: the schema spelling for every type a schema declares
// (IfcBooleanResult, IfcCsgSolid), the name as written for the others.
std::string type_display_name(const ostrel_model::IfcType& type);

// Upper-case key of a type name, for tables keyed by type.
std::string type_key(std::string_view name);
std::string type_key(const ostrel_model::IfcType& type);

}  // namespace ostrel_geometry
