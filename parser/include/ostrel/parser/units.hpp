#pragma once
// The project's length unit as one factor: metres per model length unit.

#include <optional>
#include <string>
#include <string_view>

#include "ostrel/model/traits.hpp"

namespace ostrel_parser {

double extract_unit_scale(const ostrel_model::EntityResolver& resolver);
std::optional<double> extract_length_unit_scale(const ostrel_model::DecodedEntity& unit,
                                                const ostrel_model::EntityResolver& resolver);
std::optional<double> extract_measure_value(const ostrel_model::AttributeValue& value);

// Radians per model plane-angle unit (DEGREE gives pi/180); 1.0 when none is readable.
double extract_plane_angle_scale(const ostrel_model::EntityResolver& resolver);

// Display symbols of the project's units for the measures that quantities are given in: the
// first unit of each kind in the project's unit assignment, SI when the file names none.
struct UnitSymbols {
    std::string length = "m";
    std::string area = "m\u00B2";
    std::string volume = "m\u00B3";
    std::string mass = "kg";
    std::string time = "s";
};
UnitSymbols extract_unit_symbols(const ostrel_model::EntityResolver& resolver);
// The symbol of one named unit: mm, m\u00B2, ft, lb, or the name as written for a conversion-based
// unit without a usual symbol; absent for an entity that is not a named unit.
std::optional<std::string> unit_symbol(const ostrel_model::DecodedEntity& unit);

// An IfcSIPrefix enumeration text with its factor and symbol (KILO: 1000.0, "k").
struct SiPrefix {
    std::string_view name;
    double factor;
    std::string_view symbol;
};
const SiPrefix* find_si_prefix(std::string_view name);

}  // namespace ostrel_parser
