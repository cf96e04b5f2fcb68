/*
 * Turns the unit assignment of a parsed model into factors to metres and radians and into
 * printable symbols. The two project-wide scale functions go through project_unit_scale, which
 * takes the first project's units in order and lets unit_scale_of reduce one to a factor,
 * recursing through conversion-based units. The chain set and the cyclic flag belong to the
 * outermost caller and are shared by the whole descent. Symbols take a separate path:
 * extract_unit_symbols sorts the same units by their type and asks unit_symbol for the text.
 * Unreadable data is nullopt on the inner levels and becomes 1.0 or an untouched field at the top.
 */
#include "ostrel/parser/units.hpp"

#include <cmath>
#include <unordered_set>

#include "ostrel/model/unicode.hpp"

namespace ostrel_parser {

using ostrel_model::AttributeValue;
using ostrel_model::DecodedEntity;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;
using ostrel_model::ValueKind;

// Compares names exactly, so the spelling must be the upper case of the table. The result points
// into a static table: it stays valid for the whole run and must not be freed. Null means that the
// name is no listed prefix.
const SiPrefix* find_si_prefix(std::string_view name) {
    static constexpr SiPrefix kPrefixes[] = {
        {"EXA", 1e18, "E"},    {"PETA", 1e15, "P"},  {"TERA", 1e12, "T"},    {"GIGA", 1e9, "G"},
        {"MEGA", 1e6, "M"},    {"KILO", 1000.0, "k"}, {"HECTO", 100.0, "h"}, {"DECA", 10.0, "da"},
        {"DECI", 0.1, "d"},    {"CENTI", 0.01, "c"}, {"MILLI", 0.001, "m"},  {"MICRO", 1e-6, "\u00B5"},
        {"NANO", 1e-9, "n"},   {"PICO", 1e-12, "p"}, {"FEMTO", 1e-15, "f"},  {"ATTO", 1e-18, "a"},
    };
    for (const SiPrefix& p : kPrefixes)
        if (p.name == name) return &p;
    return nullptr;
}

// Accepts a number bare or wrapped. A typed value keeps its arguments as items, and the first one
// is followed until it is no wrapper: 0.3048 inside two wrappers still gives 0.3048, while a
// string inside one gives nullopt. Integers beyond 2^53 may be rounded by the conversion to
// double.
std::optional<double> extract_measure_value(const AttributeValue& value) {
    switch (value.kind()) {
        case ValueKind::Float: return value.float_payload();
        case ValueKind::Integer: return static_cast<double>(value.int_payload());
        case ValueKind::TypedValue: {
            // Iterative descent through nested wrappers.
            const AttributeValue* v = &value;
            while (v->kind() == ValueKind::TypedValue) {
                // front() on an empty list is undefined, so this test has to come before the step
                // inward.
                if (v->items_payload().empty()) return std::nullopt;
                v = &v->items_payload().front();
            }
            if (v->kind() == ValueKind::Float) return v->float_payload();
            if (v->kind() == ValueKind::Integer) return static_cast<double>(v->int_payload());
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

namespace {

// A null attribute and one that is not an enum count as no match, so callers can probe an index
// without testing the attribute count first.
bool enum_is(const DecodedEntity& e, std::size_t index, std::string_view text) {
    const AttributeValue* a = e.attribute(index);
    auto v = a ? a->as_enum() : std::nullopt;
    return v && *v == text;
}

// Conversion-based units nest through their measure's unit component; a unit met again on the
// current chain would loop forever, so it yields no factor.
struct UnitKind {
    std::string_view unit_type;  // LENGTHUNIT
    std::string_view si_name;    // METRE
};
// The si_name is the unit whose factor is 1, so results for these kinds come out in metres and
// radians.
constexpr UnitKind kLength{"LENGTHUNIT", "METRE"};
constexpr UnitKind kPlaneAngle{"PLANEANGLEUNIT", "RADIAN"};

// An SI unit ends the recursion with its prefix alone: MILLI and METRE give 0.001. A
// conversion-based unit multiplies its measure's number by the factor of the measure's own unit: a
// foot written as 304.8 millimetres gives 304.8 * 0.001 = 0.3048. A unit of another kind gives
// nullopt.
std::optional<double> unit_scale_of(const DecodedEntity& unit, const EntityResolver& resolver, const UnitKind& kind,
                                    std::unordered_set<uint32_t>& chain, bool& cyclic) {
    if (unit.ifc_type() == TypeCode::IfcSIUnit) {
        if (!enum_is(unit, 1, kind.unit_type)) return std::nullopt;
        // Attribute 2 is dereferenced without a null test below, which this count makes possible;
        // a missing attribute 3 is caught by enum_is.
        if (unit.attribute_count() < 3) return std::nullopt;
        // Stays 1 when the prefix is left out or is not in the table.
        double prefix = 1.0;
        if (auto p = unit.attribute(2)->as_enum())
            if (const SiPrefix* f = find_si_prefix(*p)) prefix = f->factor;
        if (!enum_is(unit, 3, kind.si_name)) return std::nullopt;
        return prefix;
    }
    if (unit.ifc_type() == TypeCode::IfcConversionBasedUnit) {
        if (!enum_is(unit, 1, kind.unit_type) || unit.attribute_count() < 4) return std::nullopt;
        auto ref = unit.ref_at(3);
        if (!ref) return std::nullopt;
        SharedEntity measure = resolver.get(*ref);
        if (!measure || measure->ifc_type() != TypeCode::IfcMeasureWithUnit) return std::nullopt;
        const AttributeValue* value = measure->attribute(0);
        auto number = value ? extract_measure_value(*value) : std::nullopt;
        if (!number) return std::nullopt;
        auto component_ref = measure->ref_at(1);
        if (!component_ref) return std::nullopt;
        SharedEntity component = resolver.get(*component_ref);
        if (!component) return std::nullopt;
        // Real units nest one or two levels; a chain this long is treated like a cycle.
        if (chain.size() >= 64 || !chain.insert(unit.id().value).second) {
            cyclic = true;
            return std::nullopt;
        }
        auto inner = unit_scale_of(*component, resolver, kind, chain, cyclic);
        // Removed once the descent is done, so that the set holds the units above the current one
        // and not every unit ever visited.
        chain.erase(unit.id().value);
        // inner is empty for a cycle as well as for a component that yields no factor. The flag
        // separates them: a cycle voids all the outer levels, while otherwise the number counts as
        // already given in the SI unit.
        if (cyclic) return std::nullopt;
        // A factor of zero, below zero or past the largest double would collapse, mirror or
        // blow up every coordinate: the unit yields no factor, like one that cannot be read.
        double scale = *number * inner.value_or(1.0);
        // isfinite also stops NaN, for which the comparison with zero is false. 1e300 times a
        // prefix of 1e18 overflows to infinity and ends here too.
        if (!std::isfinite(scale) || scale <= 0.0) return std::nullopt;
        return scale;
    }
    return std::nullopt;
}

}  // namespace

// Works on one given unit and not on the project's list, so failure stays visible as nullopt where
// extract_unit_scale would answer 1.0. The cyclic flag can be dropped, because a cycle already
// comes back as nullopt.
std::optional<double> extract_length_unit_scale(const DecodedEntity& unit, const EntityResolver& resolver) {
    std::unordered_set<uint32_t> chain;
    bool cyclic = false;
    return unit_scale_of(unit, resolver, kLength, chain, cyclic);
}

namespace {

// The units of the first project's unit assignment that resolve, in their listed order.
std::vector<SharedEntity> project_units(const EntityResolver& resolver) {
    std::vector<SharedEntity> out;
    auto projects = resolver.entities_by_type(TypeCode::IfcProject);
    if (projects.empty()) return out;
    const DecodedEntity& project = *projects.front();
    // The unit assignment is the ninth attribute of the project, index 8. Like the other early
    // exits, a shorter record gives an empty list, which callers treat as a project without units.
    if (project.attribute_count() < 9) return out;
    auto assignment_ref = project.ref_at(8);
    if (!assignment_ref) return out;
    SharedEntity assignment = resolver.get(*assignment_ref);
    if (!assignment || assignment->attribute_count() == 0) return out;
    return resolver.resolve_ref_list(*assignment->attribute(0));
}

// The first unit of the first project's assignment that yields a factor of this kind.
double project_unit_scale(const EntityResolver& resolver, const UnitKind& kind) {
    // Units of other kinds yield nullopt and are passed over, so an area unit listed first does
    // not hide the length unit after it.
    for (const SharedEntity& unit : project_units(resolver)) {
        // Chain and flag start afresh for each unit: a cycle in one must not spoil the next.
        std::unordered_set<uint32_t> chain;
        bool cyclic = false;
        if (auto scale = unit_scale_of(*unit, resolver, kind, chain, cyclic)) return *scale;
    }
    // With no usable unit the values count as already being in metres or radians.
    return 1.0;
}

// An unlisted name serves as its own symbol. The view then refers to the caller's text and not to
// the static table, so it must not outlive that text.
std::string_view si_name_symbol(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"METRE", "m"},   {"SQUARE_METRE", "m\u00B2"}, {"CUBIC_METRE", "m\u00B3"}, {"GRAM", "g"},
        {"SECOND", "s"},  {"KELVIN", "K"},            {"AMPERE", "A"},            {"MOLE", "mol"},
        {"CANDELA", "cd"}, {"RADIAN", "rad"},         {"STERADIAN", "sr"},        {"HERTZ", "Hz"},
        {"NEWTON", "N"},  {"PASCAL", "Pa"},           {"JOULE", "J"},             {"WATT", "W"},
        {"VOLT", "V"},    {"LUMEN", "lm"},            {"LUX", "lx"},              {"DEGREE_CELSIUS", "\u00B0C"},
    };
    for (const auto& [n, symbol] : kNames)
        if (n == name) return symbol;
    return name;
}

// Usual symbols of the conversion-based units exporters write, by name in upper case with
// spaces for underscores.
std::optional<std::string_view> conversion_unit_symbol(std::string_view name) {
    // Keys have to be in the form unit_symbol builds, or they are not found. Several names share a
    // symbol: the US and UK gallon both give gal, so a symbol cannot be turned back into a unit.
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"INCH", "in"},          {"FOOT", "ft"},          {"YARD", "yd"},          {"MILE", "mi"},
        {"SQUARE INCH", "in\u00B2"}, {"SQUARE FOOT", "ft\u00B2"}, {"SQUARE YARD", "yd\u00B2"},
        {"SQUARE MILE", "mi\u00B2"}, {"ACRE", "acre"},     {"CUBIC INCH", "in\u00B3"},
        {"CUBIC FOOT", "ft\u00B3"},  {"CUBIC YARD", "yd\u00B3"}, {"LITRE", "L"},     {"GALLON", "gal"},
        {"GALLON US", "gal"},    {"GALLON UK", "gal"},    {"OUNCE", "oz"},         {"POUND", "lb"},
        {"TON UK", "ton"},       {"TON US", "ton"},       {"MINUTE", "min"},       {"HOUR", "h"},
        {"DAY", "d"},            {"DEGREE", "\u00B0"},
    };
    for (const auto& [n, symbol] : kNames)
        if (n == name) return symbol;
    return std::nullopt;
}

}  // namespace

// An SI unit gives prefix and name symbol joined, as MILLI and METRE give mm. A conversion-based
// unit is looked up by its name. Nullopt is left for a missing name and for other unit types.
std::optional<std::string> unit_symbol(const DecodedEntity& unit) {
    if (unit.ifc_type() == TypeCode::IfcSIUnit) {
        const AttributeValue* name_value = unit.attribute(3);
        auto name = name_value ? name_value->as_enum() : std::nullopt;
        if (!name) return std::nullopt;
        std::string symbol;
        // Attribute 2 needs no null test here, since attribute 3 behind it has been found.
        if (auto p = unit.attribute(2)->as_enum())
            if (const SiPrefix* prefix = find_si_prefix(*p)) symbol = std::string(prefix->symbol);
        return symbol + std::string(si_name_symbol(*name));
    }
    if (unit.ifc_type() == TypeCode::IfcConversionBasedUnit) {
        const AttributeValue* name_value = unit.attribute(2);
        auto name = name_value ? name_value->as_string() : std::nullopt;
        if (!name) return std::nullopt;
        // The key serves the lookup alone: square_foot becomes SQUARE FOOT and finds its symbol,
        // while an unknown name is returned below as it was written.
        std::string key = ostrel_model::unicode::to_upper(*name);
        for (char& c : key)
            if (c == '_') c = ' ';
        if (auto symbol = conversion_unit_symbol(key)) return std::string(*symbol);
        return std::string(*name);
    }
    return std::nullopt;
}

// The first listed unit of a type that has a symbol wins. A field without one keeps the value it
// was constructed with. The slots point into out, so it has to stay in place while they are in
// use.
UnitSymbols extract_unit_symbols(const EntityResolver& resolver) {
    UnitSymbols out;
    struct Slot {
        std::string_view unit_type;
        std::string* symbol;
        bool found = false;
    };
    Slot slots[] = {{"LENGTHUNIT", &out.length}, {"AREAUNIT", &out.area}, {"VOLUMEUNIT", &out.volume},
                    {"MASSUNIT", &out.mass}, {"TIMEUNIT", &out.time}};
    for (const SharedEntity& unit : project_units(resolver)) {
        const AttributeValue* type_value = unit->attribute(1);
        auto unit_type = type_value ? type_value->as_enum() : std::nullopt;
        if (!unit_type) continue;
        for (Slot& slot : slots)
            if (!slot.found && slot.unit_type == *unit_type)
                if (auto symbol = unit_symbol(*unit)) {
                    *slot.symbol = std::move(*symbol);
                    // Set after a symbol was obtained, so a unit without one leaves the slot open
                    // for a later unit of the same type.
                    slot.found = true;
                }
    }
    return out;
}

// Factor from the project's angles to radians: about 0.01745 for degrees, 1.0 when no plane angle
// unit can be read.
double extract_plane_angle_scale(const EntityResolver& resolver) { return project_unit_scale(resolver, kPlaneAngle); }

// Factor from the project's lengths to metres: 0.001 for millimetres, 1.0 when no length unit can
// be read.
double extract_unit_scale(const EntityResolver& resolver) { return project_unit_scale(resolver, kLength); }

}  // namespace ostrel_parser

