/*
 * Turns presentation records into a single Appearance along two independent paths. A styled item
 * leads through its styles, and through an assignment where one wraps them, to a surface style,
 * then to a shading or rendering element and at last to an RGB record. An indexed colour map
 * instead counts which colour its indices name most often and reads that entry. A missing or
 * unusable colour yields nullopt, upon which the styled-item path tries the next candidate.
 * Nothing is kept between calls.
 */
#include "style_reading.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "ostrel/model/unicode.hpp"

namespace ostrel_geometry::detail {

using ostrel_model::AttributeList;
using ostrel_model::AttributeValue;
using ostrel_model::DecodedEntity;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;

namespace {

const AttributeList* list_at(const DecodedEntity& e, std::size_t index) {
    const AttributeValue* a = e.attribute(index);
    return a ? a->as_list() : nullptr;
}

// Absent and non-string attributes both come back empty, which styled_item_appearance relies on
// when it falls back to another name.
std::string text_at(const DecodedEntity& e, std::size_t index) {
    const AttributeValue* a = e.attribute(index);
    auto text = a ? a->as_string() : std::nullopt;
    return text ? std::string(*text) : std::string();
}

// std::clamp hands NaN back unchanged, so values go through finite_number first.
double unit_interval(double value) { return std::clamp(value, 0.0, 1.0); }

// Null is accepted, so callers can pass the result of attribute() unchecked.
std::optional<double> finite_number(const AttributeValue* value) {
    auto number = value ? value->as_float() : std::nullopt;
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

// IfcColourRgb(Name, Red, Green, Blue).
std::optional<Colour> rgb_colour(const AttributeValue* ref, const EntityResolver& resolver) {
    SharedEntity rgb = ref ? resolver.resolve_ref(*ref) : nullptr;
    if (!rgb || upper_type_name(*rgb) != "IFCCOLOURRGB") return std::nullopt;
    auto red = finite_number(rgb->attribute(1)), green = finite_number(rgb->attribute(2)),
         blue = finite_number(rgb->attribute(3));
    // One unreadable component rejects the whole colour; reading it as zero would change the hue.
    if (!red || !green || !blue) return std::nullopt;
    return Colour{unit_interval(*red), unit_interval(*green), unit_interval(*blue), 1.0};
}

// IfcSurfaceStyle(Name, Side, Styles): the first shading or rendering element with a colour.
// Both start with SurfaceColour and Transparency (absent from IFC2X3 shading).
std::optional<Appearance> surface_style_appearance(const DecodedEntity& style, const EntityResolver& resolver) {
    if (upper_type_name(style) != "IFCSURFACESTYLE") return std::nullopt;
    const AttributeList* elements = list_at(style, 2);
    if (!elements) return std::nullopt;
    for (const AttributeValue& value : *elements) {
        SharedEntity element = resolver.resolve_ref(value);
        if (!element) continue;
        std::string kind = upper_type_name(*element);
        if (kind != "IFCSURFACESTYLESHADING" && kind != "IFCSURFACESTYLERENDERING") continue;
        auto colour = rgb_colour(element->attribute(0), resolver);
        // An element without a readable colour does not end the search, since a later one in the
        // same list may have it.
        if (!colour) continue;
        // The record stores the opposite of alpha: a transparency of 0.3 gives 0.7. Without a
        // finite value the alpha of 1.0 from rgb_colour stays.
        if (auto transparency = finite_number(element->attribute(1))) colour->alpha = 1.0 - unit_interval(*transparency);
        return Appearance{*colour, text_at(style, 0), AppearanceSource::Item};
    }
    return std::nullopt;
}

}  // namespace

std::string upper_type_name(const DecodedEntity& entity) {
    const ostrel_model::IfcType& type = entity.ifc_type();
    return ostrel_model::unicode::to_upper(type.is_unknown() ? std::string_view(type.unknown_name())
                                                             : ostrel_model::type_code_name(type.code()));
}

std::optional<Appearance> styled_item_appearance(const DecodedEntity& styled_item, const EntityResolver& resolver) {
    const AttributeList* styles = list_at(styled_item, 1);
    if (!styles) return std::nullopt;
    for (const AttributeValue& value : *styles) {
        SharedEntity style = resolver.resolve_ref(value);
        if (!style) continue;
        std::optional<Appearance> found;
        if (upper_type_name(*style) == "IFCPRESENTATIONSTYLEASSIGNMENT") {
            if (const AttributeList* inner = list_at(*style, 0))
                for (const AttributeValue& inner_value : *inner) {
                    SharedEntity inner_style = resolver.resolve_ref(inner_value);
                    // The assignment inside the condition keeps the result for the check after the
                    // loop. If no inner style has a colour, found stays empty and the outer loop
                    // moves on.
                    if (inner_style && (found = surface_style_appearance(*inner_style, resolver))) break;
                }
        } else {
            found = surface_style_appearance(*style, resolver);
        }
        if (found) {
            if (found->name.empty()) found->name = text_at(styled_item, 2);
            return found;
        }
    }
    return std::nullopt;
}

std::optional<Appearance> colour_map_appearance(const DecodedEntity& colour_map, const EntityResolver& resolver) {
    SharedEntity list = colour_map.attribute(2) ? resolver.resolve_ref(*colour_map.attribute(2)) : nullptr;
    const AttributeList* colours = list ? list_at(*list, 0) : nullptr;
    // Past this check entry 0 exists, so it can serve as the choice when no index is usable.
    if (!colours || colours->empty()) return std::nullopt;

    // The colour most faces use; ties go to the colour listed first.
    std::size_t chosen = 0;
    if (const AttributeList* indices = list_at(colour_map, 3)) {
        std::map<std::size_t, std::size_t> uses;
        // Indices count from 1, so index 1 is tallied under key 0. Those below 1 or past the end
        // of the list are skipped, which keeps chosen within range.
        for (const AttributeValue& index : *indices)
            if (auto i = index.as_integer(); i && *i >= 1 && static_cast<uint64_t>(*i) <= colours->size())
                ++uses[static_cast<std::size_t>(*i - 1)];
        std::size_t best = 0;
        // Keys come in ascending order and the comparison is strict, so the lower one wins a tie:
        // indices 3, 2, 2, 3 give keys 1 and 2 two uses each, and chosen becomes 1.
        for (auto [colour, count] : uses)
            if (count > best) best = count, chosen = colour;
    }
    const AttributeList* rgb = (*colours)[chosen].as_list();
    if (!rgb || rgb->size() < 3) return std::nullopt;
    double components[3];
    for (std::size_t i = 0; i < 3; ++i) {
        auto c = finite_number(&(*rgb)[i]);
        if (!c) return std::nullopt;
        components[i] = *c;
    }
    // Ratios are 0..1; some exporters write 0..255 instead, recognisable by a component above 1.
    bool byte_scale = false;
    // Every entry is examined, not just the chosen one: a byte-scaled near-black (0, 0, 1) has no
    // component above 1 and would pass for pure blue on its own.
    for (const AttributeValue& entry : *colours)
        if (const AttributeList* values = entry.as_list())
            for (const AttributeValue& v : *values)
                if (auto c = v.as_float(); c && *c > 1.0) byte_scale = true;
    const double scale = byte_scale ? 1.0 / 255.0 : 1.0;
    Colour colour{unit_interval(components[0] * scale), unit_interval(components[1] * scale),
                  unit_interval(components[2] * scale), 1.0};
    // Opacity runs the same way as alpha, so it is not inverted as Transparency is.
    if (auto opacity = finite_number(colour_map.attribute(1))) colour.alpha = unit_interval(*opacity);
    return Appearance{colour, std::string(), AppearanceSource::Item};
}

}  // namespace ostrel_geometry::detail
