// Colours for elements whose file says nothing about their look: chosen so that a model reads
// at a glance (walls light, glass see-through, spaces faint), not to match any one tool.

#include <array>
#include <string>

#include "ostrel/geometry/appearance.hpp"
#include "ostrel/model/unicode.hpp"

namespace ostrel_geometry {

namespace {

constexpr Colour kDistribution{0.45, 0.60, 0.75, 1.0};

struct TypeColour {
    std::string_view prefix;  // upper-case type name or the start of one
    Colour colour;
};

// First match wins, so a longer prefix stands before a shorter one it starts with.
constexpr std::array<TypeColour, 35> kTypeColours{{
    {"IFCCURTAINWALL", {0.55, 0.70, 0.80, 0.5}},
    {"IFCWALL", {0.85, 0.84, 0.80, 1.0}},
    {"IFCWINDOW", {0.55, 0.75, 0.90, 0.4}},
    {"IFCDOOR", {0.60, 0.45, 0.30, 1.0}},
    {"IFCSLAB", {0.70, 0.70, 0.68, 1.0}},
    {"IFCROOF", {0.60, 0.32, 0.25, 1.0}},
    {"IFCCOVERING", {0.80, 0.78, 0.72, 1.0}},
    {"IFCPLATE", {0.75, 0.78, 0.80, 1.0}},
    {"IFCBEAM", {0.62, 0.60, 0.58, 1.0}},
    {"IFCCOLUMN", {0.62, 0.60, 0.58, 1.0}},
    {"IFCMEMBER", {0.62, 0.60, 0.58, 1.0}},
    {"IFCFOOTING", {0.55, 0.55, 0.53, 1.0}},
    {"IFCPILE", {0.55, 0.55, 0.53, 1.0}},
    {"IFCDEEPFOUNDATION", {0.55, 0.55, 0.53, 1.0}},
    {"IFCSTAIR", {0.72, 0.70, 0.66, 1.0}},
    {"IFCRAMP", {0.72, 0.70, 0.66, 1.0}},
    {"IFCRAILING", {0.45, 0.45, 0.48, 1.0}},
    {"IFCFURNI", {0.70, 0.55, 0.38, 1.0}},  // IfcFurnishingElement, IfcFurniture
    {"IFCSYSTEMFURNITURE", {0.70, 0.55, 0.38, 1.0}},
    {"IFCSPACE", {0.55, 0.75, 0.95, 0.25}},
    {"IFCOPENING", {0.95, 0.45, 0.35, 0.3}},
    {"IFCREINFORCING", {0.35, 0.35, 0.40, 1.0}},
    {"IFCTENDON", {0.35, 0.35, 0.40, 1.0}},
    {"IFCEARTHWORKS", {0.60, 0.50, 0.35, 1.0}},
    {"IFCGEO", {0.60, 0.50, 0.35, 1.0}},  // geotechnical elements, strata, geomodels
    {"IFCSITE", {0.55, 0.68, 0.45, 1.0}},
    {"IFCPAVEMENT", {0.40, 0.40, 0.42, 1.0}},
    {"IFCCOURSE", {0.40, 0.40, 0.42, 1.0}},
    {"IFCKERB", {0.65, 0.65, 0.63, 1.0}},
    {"IFCFLOW", kDistribution},  // segments, fittings, terminals, controllers
    {"IFCPIPE", kDistribution},
    {"IFCDUCT", kDistribution},
    {"IFCCABLE", kDistribution},
    {"IFCDISTRIBUTION", kDistribution},
    {"IFCENERGYCONVERSION", kDistribution},
}};

constexpr Colour kOtherColour{0.80, 0.80, 0.80, 1.0};

}  // namespace

Appearance default_appearance(const ostrel_model::IfcType& type) {
    const std::string name = ostrel_model::unicode::to_upper(
        type.is_unknown() ? std::string_view(type.unknown_name()) : ostrel_model::type_code_name(type.code()));
    Appearance appearance;
    appearance.colour = kOtherColour;
    for (const TypeColour& entry : kTypeColours)
        if (name.starts_with(entry.prefix)) {
            appearance.colour = entry.colour;
            return appearance;
        }
    return appearance;
}

}  // namespace ostrel_geometry
