#include "ostrel/parser/units.hpp"

#include <unordered_set>

namespace ostrel_parser {

using ostrel_model::AttributeValue;
using ostrel_model::DecodedEntity;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;
using ostrel_model::ValueKind;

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

std::optional<double> extract_measure_value(const AttributeValue& value) {
    switch (value.kind()) {
        case ValueKind::Float: return value.float_payload();
        case ValueKind::Integer: return static_cast<double>(value.int_payload());
        case ValueKind::TypedValue: {
            // Iterative descent through nested wrappers.
            const AttributeValue* v = &value;
            while (v->kind() == ValueKind::TypedValue) {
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
constexpr UnitKind kLength{"LENGTHUNIT", "METRE"};
constexpr UnitKind kPlaneAngle{"PLANEANGLEUNIT", "RADIAN"};

std::optional<double> unit_scale_of(const DecodedEntity& unit, const EntityResolver& resolver, const UnitKind& kind,
                                    std::unordered_set<uint32_t>& chain, bool& cyclic) {
    if (unit.ifc_type() == TypeCode::IfcSIUnit) {
        if (!enum_is(unit, 1, kind.unit_type)) return std::nullopt;
        if (unit.attribute_count() < 3) return std::nullopt;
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
        chain.erase(unit.id().value);
        if (cyclic) return std::nullopt;
        return *number * inner.value_or(1.0);
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> extract_length_unit_scale(const DecodedEntity& unit, const EntityResolver& resolver) {
    std::unordered_set<uint32_t> chain;
    bool cyclic = false;
    return unit_scale_of(unit, resolver, kLength, chain, cyclic);
}

namespace {

// The first unit of the first project's assignment that yields a factor of this kind.
double project_unit_scale(const EntityResolver& resolver, const UnitKind& kind) {
    auto projects = resolver.entities_by_type(TypeCode::IfcProject);
    if (projects.empty()) return 1.0;
    const DecodedEntity& project = *projects.front();
    if (project.attribute_count() < 9) return 1.0;
    auto assignment_ref = project.ref_at(8);
    if (!assignment_ref) return 1.0;
    SharedEntity assignment = resolver.get(*assignment_ref);
    if (!assignment || assignment->attribute_count() == 0) return 1.0;
    const ostrel_model::AttributeList* units = assignment->attribute(0)->as_list();
    if (!units) return 1.0;
    for (const AttributeValue& item : *units) {
        auto id = item.as_entity_ref();
        if (!id) continue;
        SharedEntity unit = resolver.get(*id);
        if (!unit) continue;
        std::unordered_set<uint32_t> chain;
        bool cyclic = false;
        if (auto scale = unit_scale_of(*unit, resolver, kind, chain, cyclic)) return *scale;
    }
    return 1.0;
}

}  // namespace

double extract_plane_angle_scale(const EntityResolver& resolver) { return project_unit_scale(resolver, kPlaneAngle); }

double extract_unit_scale(const EntityResolver& resolver) { return project_unit_scale(resolver, kLength); }

}  // namespace ostrel_parser

