#pragma once
// The project's length unit as one factor: metres per model length unit.

#include <optional>
#include <string_view>

#include "ostrel/model/traits.hpp"

namespace ostrel_parser {

double extract_unit_scale(const ostrel_model::EntityResolver& resolver);
std::optional<double> extract_length_unit_scale(const ostrel_model::DecodedEntity& unit,
                                                const ostrel_model::EntityResolver& resolver);
std::optional<double> extract_measure_value(const ostrel_model::AttributeValue& value);

// Radians per model plane-angle unit (DEGREE gives pi/180); 1.0 when none is readable.
double extract_plane_angle_scale(const ostrel_model::EntityResolver& resolver);

// An IfcSIPrefix enumeration text with its factor and symbol (KILO: 1000.0, "k").
struct SiPrefix {
    std::string_view name;
    double factor;
    std::string_view symbol;
};
const SiPrefix* find_si_prefix(std::string_view name);

}  // namespace ostrel_parser
