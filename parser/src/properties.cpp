/*
 * Answers queries about one object's property sets, quantities, text attributes and goniometric
 * light sources from records the resolver decodes. The constructor reads the two kinds of defining
 * relationship once and turns them into maps from an object to its definitions and to its type
 * object. Queries start from those maps and fetch the records they name through the resolver's
 * cache. Property and quantity queries list the object's own definitions first and its type's
 * after them, while light sources are taken from the type only when the object itself yields none.
 */
#include "ostrel/parser/properties.hpp"

#include <algorithm>
#include <unordered_set>

#include "ostrel/model/number_text.hpp"
#include "ostrel/parser/resolver.hpp"
#include "ostrel/parser/units.hpp"
#include "representation_walk.hpp"

namespace ostrel_parser {

using ostrel_model::AttributeValue;
using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::GoniometricData;
using ostrel_model::IfcType;
using ostrel_model::LightDistributionPlane;
using ostrel_model::Property;
using ostrel_model::PropertySet;
using ostrel_model::Quantity;
using ostrel_model::QuantityType;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;
using ostrel_model::ValueKind;

namespace {

// A name outside this list is returned unchanged, so NEWTON stays NEWTON and a unit without a
// symbol here still shows something.
std::string unit_name_symbol(std::string_view name) {
    if (name == "GRAM") return "g";
    if (name == "METRE") return "m";
    if (name == "SECOND") return "s";
    if (name == "KELVIN") return "K";
    if (name == "AMPERE") return "A";
    if (name == "CUBIC_METRE") return "m\u00B3";
    if (name == "SQUARE_METRE") return "m\u00B2";
    return std::string(name);
}

// A quantity's kind, and the symbol of the project's unit for it (empty for counts).
std::optional<QuantityType> quantity_kind(const IfcType& type, const UnitSymbols& units, std::string_view& unit) {
    switch (type.code()) {
        case TypeCode::IfcQuantityLength: unit = units.length; return QuantityType::Length;
        case TypeCode::IfcQuantityArea: unit = units.area; return QuantityType::Area;
        case TypeCode::IfcQuantityVolume: unit = units.volume; return QuantityType::Volume;
        case TypeCode::IfcQuantityCount: unit = ""; return QuantityType::Count;
        case TypeCode::IfcQuantityWeight: unit = units.mass; return QuantityType::Weight;
        case TypeCode::IfcQuantityTime: unit = units.time; return QuantityType::Time;
        // The unit argument is left as it was; the caller skips the record when no kind comes
        // back.
        default: return std::nullopt;
    }
}

// A null pointer and a null value both count as unset, so callers can pass on an attribute lookup
// without testing it first.
bool is_set(const AttributeValue* v) { return v && v->kind() != ValueKind::Null; }

}  // namespace

// Peels typed wrappers off until a plain value is reached, so a measure or label prints without
// its type name. A null gives empty text, and kinds the switch does not name fall back to their
// debug text.
std::string format_value(const AttributeValue& value) {
    const AttributeValue* v = &value;
    while (v->kind() == ValueKind::TypedValue) {
        // A wrapper with nothing in it has no front element to step into, so the wrapper itself is
        // printed.
        if (v->items_payload().empty()) return v->debug_text();
        v = &v->items_payload().front();
    }
    switch (v->kind()) {
        case ValueKind::Null: return {};
        case ValueKind::Bool: return v->bool_payload() ? "true" : "false";
        case ValueKind::Integer: return std::to_string(v->int_payload());
        case ValueKind::String:
        case ValueKind::Enum: return std::string(v->text_payload());
        case ValueKind::Float: return ostrel_model::number_text::six_decimals_trimmed(v->float_payload());
        default: return v->debug_text();
    }
}

// Items that do not read as numbers are dropped, not replaced, so the result can be shorter than
// the list. A value that is not a list gives an empty vector.
std::vector<double> extract_float_list(const AttributeValue& value) {
    std::vector<double> out;
    if (const auto* items = value.as_list())
        for (const AttributeValue& item : *items)
            if (auto f = item.as_float()) out.push_back(*f);
    return out;
}

PropertyReaderImpl::PropertyReaderImpl(std::shared_ptr<const ResolverImpl> resolver, bool build_indexes)
    : resolver_(std::move(resolver)) {
    // Skipping the indexes leaves the maps empty: type lookups, property sets and quantities then
    // find nothing, while text attributes and an object's own light sources still work.
    if (!build_indexes) return;
    unit_symbols_ = extract_unit_symbols(*resolver_);
    for (EntityId rel_id : resolver_->ids_of_type(TypeCode::IfcRelDefinesByProperties)) {
        // Each relationship is needed just once, so it is peeked at; fetching it with get would
        // fill the cache with records no query returns to.
        SharedEntity rel = resolver_->peek(rel_id);
        if (!rel || rel->attribute_count() < 5) continue;
        // Index 4 lists the related objects and index 5 names the definition they share.
        auto objects = rel->get_refs(4);
        if (!objects) continue;
        auto def = rel->ref_at(5);
        if (!def) continue;
        // The definition's type as indexed; one that does not decode is skipped by every query.
        const IfcType* def_type = resolver_->indexed_type(*def);
        if (!def_type) continue;
        // Property sets and element quantities go into separate maps because they are read by
        // different queries; other definition types get no map and are passed over.
        IdMap* target = *def_type == TypeCode::IfcPropertySet       ? &property_set_index_
                        : *def_type == TypeCode::IfcElementQuantity ? &quantity_set_index_
                                                                     : nullptr;
        if (!target) continue;
        // Several relationships may name the same object, so its definitions accumulate in the
        // order the relationships are visited.
        for (EntityId object : *objects) (*target)[object].push_back(*def);
    }
    for (EntityId rel_id : resolver_->ids_of_type(TypeCode::IfcRelDefinesByType)) {
        SharedEntity rel = resolver_->peek(rel_id);
        if (!rel || rel->attribute_count() < 5) continue;
        auto objects = rel->get_refs(4);
        if (!objects) continue;
        auto type_id = rel->ref_at(5);
        if (!type_id) continue;
        // Plain assignment keeps one type per object: when several relationships name the object,
        // the last one visited wins.
        for (EntityId object : *objects) type_object_index_[object] = *type_id;
    }
}

std::optional<EntityId> PropertyReaderImpl::type_object(EntityId id) const {
    auto it = type_object_index_.find(id);
    if (it == type_object_index_.end()) return std::nullopt;
    return it->second;
}

namespace {

// A conversion-based unit is shown by its own name. An SI unit is the prefix symbol joined to the
// name's symbol, so a prefix with symbol m and the name METRE give mm. Other unit types give
// nullopt, which leaves the property without a unit.
std::optional<std::string> unit_text(const ResolverImpl& resolver, EntityId unit_id) {
    SharedEntity unit = resolver.get(unit_id);
    if (!unit) return std::nullopt;
    if (unit->ifc_type() == TypeCode::IfcConversionBasedUnit && unit->attribute_count() >= 3) {
        if (auto name = unit->attribute(2)->as_string()) return std::string(*name);
        return std::nullopt;
    }
    if (unit->ifc_type() == TypeCode::IfcSIUnit && unit->attribute_count() >= 4) {
        auto name = unit->attribute(3)->as_enum();
        if (!name) return std::nullopt;
        std::string prefix;
        // An absent or unrecognised prefix leaves this part empty, so the unit is still shown by
        // its base symbol.
        if (auto p = unit->attribute(2)->as_enum())
            if (const SiPrefix* f = find_si_prefix(*p)) prefix = std::string(f->symbol);
        return prefix + unit_name_symbol(*name);
    }
    return std::nullopt;
}

// Renders one property as text according to its type. It gives nullopt, on which property_sets
// leaves the property out, when the name is not a string, the type is not handled, the values are
// not a list, or both bounds are unset.
std::optional<Property> read_property(const ResolverImpl& resolver, const DecodedEntity& prop) {
    if (prop.attribute_count() < 1) return std::nullopt;
    auto name = prop.attribute(0)->as_string();
    if (!name) return std::nullopt;
    Property out{std::string(*name), {}, std::nullopt};
    const IfcType& type = prop.ifc_type();
    if (type == TypeCode::IfcPropertySingleValue && prop.attribute_count() >= 3) {
        // A null value formats as empty text and the property is still returned, so its name
        // remains visible.
        out.value = format_value(*prop.attribute(2));
        if (prop.attribute_count() >= 4)
            if (auto unit_id = prop.attribute(3)->as_entity_ref()) out.unit = unit_text(resolver, *unit_id);
        return out;
    }
    if ((type == TypeCode::IfcPropertyEnumeratedValue || type == TypeCode::IfcPropertyListValue) &&
        prop.attribute_count() >= 3) {
        const auto* items = prop.attribute(2)->as_list();
        if (!items) return std::nullopt;
        for (std::size_t i = 0; i < items->size(); ++i) {
            // The separator goes before each item but the first: values 1, 2 and 3 become "1, 2,
            // 3".
            if (i) out.value += ", ";
            out.value += format_value((*items)[i]);
        }
        return out;
    }
    if (type == TypeCode::IfcPropertyBoundedValue && prop.attribute_count() >= 3) {
        // The record stores the upper bound before the lower, while the text puts the lower first.
        // Upper 10 with lower 2 gives "2 - 10", upper 10 alone "<= 10", and lower 2 alone ">= 2".
        const AttributeValue* upper = prop.attribute(2);
        const AttributeValue* lower = prop.attribute(3);
        bool has_upper = is_set(upper), has_lower = is_set(lower);
        if (has_upper && has_lower) out.value = format_value(*lower) + " - " + format_value(*upper);
        else if (has_upper) out.value = "<= " + format_value(*upper);
        else if (has_lower) out.value = ">= " + format_value(*lower);
        else return std::nullopt;
        return out;
    }
    return std::nullopt;
}

}  // namespace

// Gathers candidate ids from the object's relationships, then its type's relationships, then the
// type's own set list, and reads each id once. Sets are told apart by id and not by name, so an
// object's set and a type's set of the same name are both returned, the object's first.
std::vector<PropertySet> PropertyReaderImpl::property_sets(EntityId id) const {
    std::vector<EntityId> candidates;
    auto append = [&](const IdMap& map, EntityId key) {
        auto it = map.find(key);
        if (it != map.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    };
    append(property_set_index_, id);
    auto type_id = type_object(id);
    if (type_id) {
        append(property_set_index_, *type_id);
        // Exporters also attach a type's sets through its own HasPropertySets attribute.
        if (SharedEntity type_obj = resolver_->get(*type_id))
            if (auto own = type_obj->get_refs(5))
                for (EntityId set_id : *own) {
                    // The list can hold other definitions too, such as element quantities; the
                    // indexed type sorts them out without decoding the record.
                    const IfcType* t = resolver_->indexed_type(set_id);
                    if (t && *t == TypeCode::IfcPropertySet) candidates.push_back(set_id);
                }
    }
    std::vector<PropertySet> out;
    std::unordered_set<uint32_t> seen;
    for (EntityId set_id : candidates) {
        // A type's set can be reached both through a relationship and through the type's
        // attribute. Keeping the first sighting avoids returning it twice and preserves the order
        // above.
        if (!seen.insert(set_id.value).second) continue;
        SharedEntity set = resolver_->get(set_id);
        if (!set) continue;
        PropertySet ps;
        auto set_name = set->attribute_count() >= 3 ? set->attribute(2)->as_string() : std::nullopt;
        ps.name = set_name ? std::string(*set_name) : "Unknown";
        if (set->attribute_count() >= 5)
            if (const auto* items = set->attribute(4)->as_list())
                for (const AttributeValue& item : *items) {
                    auto prop_id = item.as_entity_ref();
                    if (!prop_id) continue;
                    SharedEntity prop = resolver_->get(*prop_id);
                    if (!prop) continue;
                    if (auto p = read_property(*resolver_, *prop)) ps.properties.push_back(std::move(*p));
                }
        // A set with no readable property is dropped, so no returned set is empty.
        if (!ps.properties.empty()) out.push_back(std::move(ps));
    }
    return out;
}

// Flattens the quantity sets of the object, then of its type, into one list; the names of the sets
// are not kept. A quantity needs a string name, a known kind and a numeric value to be included.
std::vector<Quantity> PropertyReaderImpl::quantities(EntityId id) const {
    std::vector<EntityId> candidates;
    auto append = [&](EntityId key) {
        auto it = quantity_set_index_.find(key);
        if (it != quantity_set_index_.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    };
    append(id);
    if (auto type_id = type_object(id)) append(*type_id);
    std::vector<Quantity> out;
    for (EntityId set_id : candidates) {
        SharedEntity set = resolver_->get(set_id);
        if (!set || set->attribute_count() < 6) continue;
        const auto* items = set->attribute(5)->as_list();
        if (!items) continue;
        for (const AttributeValue& item : *items) {
            auto q_id = item.as_entity_ref();
            if (!q_id) continue;
            SharedEntity q = resolver_->get(*q_id);
            if (!q || q->attribute_count() < 1) continue;
            auto name = q->attribute(0)->as_string();
            if (!name) continue;
            // This is only a view of the symbol; the text is copied when the Quantity is built.
            std::string_view project_unit;
            auto kind = quantity_kind(q->ifc_type(), unit_symbols_, project_unit);
            if (!kind || q->attribute_count() < 4) continue;
            // The handled quantity types all keep their number at index 3, after name, description
            // and unit.
            auto value = q->attribute(3)->as_float();
            if (!value) continue;
            // The quantity's own Unit, when it names one, says what its number is in.
            std::optional<std::string> own_unit;
            if (auto unit_id = q->ref_at(2))
                if (SharedEntity unit = resolver_->get(*unit_id)) own_unit = unit_symbol(*unit);
            // The number is passed on as written and never converted; the choice between own and
            // project unit only decides which symbol goes with it.
            out.push_back(Quantity{std::string(*name), *value, *kind, own_unit ? std::move(*own_unit) : std::string(project_unit)});
        }
    }
    return out;
}

// Backs the accessors below, which differ only in the index. An unknown id, a record with too few
// attributes and a value that is not a string all give nullopt.
std::optional<std::string> PropertyReaderImpl::text_attribute(EntityId id, std::size_t index) const {
    SharedEntity e = resolver_->get(id);
    if (!e || e->attribute_count() <= index) return std::nullopt;
    auto s = e->attribute(index)->as_string();
    if (!s) return std::nullopt;
    return std::string(*s);
}

// These indices are positions in the IFC schema: 0, 2 and 3 belong to IfcRoot, 4 to IfcObject and
// 7 to IfcElement.
std::optional<std::string> PropertyReaderImpl::global_id(EntityId id) const { return text_attribute(id, 0); }
std::optional<std::string> PropertyReaderImpl::name(EntityId id) const { return text_attribute(id, 2); }
std::optional<std::string> PropertyReaderImpl::description(EntityId id) const { return text_attribute(id, 3); }
std::optional<std::string> PropertyReaderImpl::object_type(EntityId id) const { return text_attribute(id, 4); }
std::optional<std::string> PropertyReaderImpl::tag(EntityId id) const { return text_attribute(id, 7); }

namespace {

// The shape representation a representation map maps, when the map reads as one.
SharedEntity mapped_representation(const ResolverImpl& resolver, EntityId map_id) {
    SharedEntity map = resolver.get(map_id);
    if (!map || map->ifc_type() != TypeCode::IfcRepresentationMap || map->attribute_count() < 2) return nullptr;
    // Index 0 is the mapping origin, which plays no part here; index 1 is the representation being
    // mapped.
    auto rep_id = map->ref_at(1);
    SharedEntity rep = rep_id ? resolver.get(*rep_id) : nullptr;
    return rep && rep->ifc_type() == TypeCode::IfcShapeRepresentation ? rep : nullptr;
}

// Fills in what the record offers and keeps going when a field is missing: colour temperature and
// flux fall back to 0 and the emission source to UNKNOWN. The caller has already checked with
// has_distribution that the distribution resolves.
GoniometricData read_goniometric(const ResolverImpl& resolver, const DecodedEntity& src) {
    GoniometricData g;
    if (src.attribute_count() > 0)
        if (auto n = src.attribute(0)->as_string()) g.name = std::string(*n);
    if (src.attribute_count() > 6) g.color_temperature = src.attribute(6)->as_float().value_or(0.0);
    if (src.attribute_count() > 7) g.luminous_flux = src.attribute(7)->as_float().value_or(0.0);
    auto emission = src.attribute_count() > 8 ? src.attribute(8)->as_enum() : std::nullopt;
    g.emission_source = emission ? std::string(*emission) : "UNKNOWN";
    auto dist_id = src.attribute_count() >= 10 ? src.ref_at(9) : std::nullopt;
    SharedEntity dist = dist_id ? resolver.get(*dist_id) : nullptr;
    if (!dist) return g;
    auto curve = dist->attribute_count() > 0 ? dist->attribute(0)->as_enum() : std::nullopt;
    g.distribution_type = curve ? std::string(*curve) : "TYPE_C";
    if (auto data_ids = dist->get_refs(1)) {
        for (EntityId data_id : *data_ids) {
            SharedEntity data = resolver.get(data_id);
            // Entries of another type, or too short to hold the angle and both lists, are skipped
            // without giving up the rest.
            if (!data || data->ifc_type() != TypeCode::IfcLightDistributionData || data->attribute_count() < 3) continue;
            auto main_angle = data->attribute(0)->as_float();
            if (!main_angle) continue;
            LightDistributionPlane plane{*main_angle, extract_float_list(*data->attribute(1)),
                                         extract_float_list(*data->attribute(2))};
            // A plane needs at least one angle and one intensity; the lengths of the two lists are
            // not compared.
            if (!plane.secondary_angles.empty() && !plane.intensities.empty()) g.planes.push_back(std::move(plane));
        }
    }
    // Planes leave here in ascending main angle, so 90, 0, 45 becomes 0, 45, 90. The stable sort
    // keeps planes of equal angle in the order they were listed.
    std::stable_sort(g.planes.begin(), g.planes.end(),
                     [](const LightDistributionPlane& a, const LightDistributionPlane& b) { return a.main_angle < b.main_angle; });
    return g;
}

// Tests only that the reference at index 9 resolves to a record, not which type that record has.
bool has_distribution(const ResolverImpl& resolver, const DecodedEntity& src) {
    auto dist_id = src.attribute_count() >= 10 ? src.ref_at(9) : std::nullopt;
    return dist_id && resolver.get(*dist_id);
}

}  // namespace

// Entry point for the maps of a type object; a map that does not lead to a shape representation
// adds nothing.
void PropertyReaderImpl::find_goniometric_in_rep_map(EntityId map_id, std::vector<GoniometricData>& out,
                                                     std::unordered_set<uint32_t>& searched) const {
    if (SharedEntity rep = mapped_representation(*resolver_, map_id)) find_goniometric_in_shape_rep(*rep, out, searched);
}

// The caller passes the same searched set for all representations of one query, so sources in a
// shared representation are reported once.
void PropertyReaderImpl::find_goniometric_in_shape_rep(const DecodedEntity& rep, std::vector<GoniometricData>& out,
                                                       std::unordered_set<uint32_t>& searched) const {
    auto mapped_of = [&](const DecodedEntity& item) -> SharedEntity {
        // Index 0 of a mapped item refers to the representation map it places.
        auto map_id = item.ref_at(0);
        return map_id ? mapped_representation(*resolver_, *map_id) : nullptr;
    };
    walk_representation_items(rep, *resolver_, searched, mapped_of, [&](const DecodedEntity& item) {
        if (item.ifc_type() == TypeCode::IfcLightSourceGoniometric && has_distribution(*resolver_, item))
            out.push_back(read_goniometric(*resolver_, item));
    });
}

// Looks through the object's own shape first and turns to the type's representation maps only if
// that gave no source. An unknown id gives an empty list.
std::vector<GoniometricData> PropertyReaderImpl::goniometric_sources(EntityId id) const {
    std::vector<GoniometricData> out;
    SharedEntity entity = resolver_->get(id);
    if (!entity) return out;
    std::unordered_set<uint32_t> searched;
    if (entity->attribute_count() >= 7)
        if (auto shape_id = entity->ref_at(6)) {
            SharedEntity shape = resolver_->get(*shape_id);
            if (shape && shape->ifc_type() == TypeCode::IfcProductDefinitionShape)
                if (auto reps = shape->get_refs(2))
                    for (EntityId rep_id : *reps) {
                        SharedEntity rep = resolver_->get(rep_id);
                        if (rep && rep->ifc_type() == TypeCode::IfcShapeRepresentation)
                            find_goniometric_in_shape_rep(*rep, out, searched);
                    }
        }
    // The searched set is carried over from the first pass, so representations already found to
    // hold no source are not walked again.
    if (out.empty())
        if (auto type_id = type_object(id))
            if (SharedEntity type_obj = resolver_->get(*type_id))
                if (auto maps = type_obj->get_refs(6))
                    for (EntityId map_id : *maps) find_goniometric_in_rep_map(map_id, out, searched);
    return out;
}

}  // namespace ostrel_parser
