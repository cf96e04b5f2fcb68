/*
 * Collects light fixtures, their types, storeys and goniometric light sources from an IFC model
 * and writes them as JSON. The resolver overload of extract_lighting_data reads entities by
 * attribute position, indexes the relationships, fills the fixtures and totals the summary. The
 * model overload runs it first, then adds the schema, each fixture's storey and the property sets.
 * export_to_json walks the finished LightingExport with a PrettyWriter and looks nothing up in the
 * model. Missing attributes become empty optionals or defaults rather than stopping the
 * extraction.
 */
#include "ostrel/parser/lighting.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ostrel/parser/json_writer.hpp"
#include "representation_walk.hpp"

namespace ostrel_parser {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::EntityIdHash;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;

namespace {

// Positions are zero-based STEP attribute indexes. A record too short to hold index gives an empty
// result, so callers need no length check of their own; number_at and enum_at follow the same
// rule.
std::optional<std::string> text_at(const DecodedEntity& e, std::size_t index) {
    if (e.attribute_count() <= index) return std::nullopt;
    auto s = e.attribute(index)->as_string();
    return s ? std::optional<std::string>(std::string(*s)) : std::nullopt;
}

std::optional<double> number_at(const DecodedEntity& e, std::size_t index) {
    if (e.attribute_count() <= index) return std::nullopt;
    return e.attribute(index)->as_float();
}

std::optional<std::string> enum_at(const DecodedEntity& e, std::size_t index) {
    if (e.attribute_count() <= index) return std::nullopt;
    auto v = e.attribute(index)->as_enum();
    return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
}

// The resolved entity of a reference attribute.
SharedEntity ref_entity(const DecodedEntity& e, std::size_t index, const EntityResolver& resolver) {
    auto id = e.ref_at(index);
    return id ? resolver.get(*id) : nullptr;
}

// Appends the goniometric sources among a representation's items and those of the
// representations its mapped items map, in item order; each representation once per query.
void search_items(const DecodedEntity& rep, const EntityResolver& resolver, std::vector<LightSourceData>& out,
                  std::unordered_set<uint32_t>& searched) {
    // A mapped item points at its map through attribute 0, and the map at the representation it
    // reuses through attribute 1, so two references are followed here.
    auto mapped_of = [&](const DecodedEntity& item) -> SharedEntity {
        SharedEntity map = ref_entity(item, 0, resolver);
        return map && map->attribute_count() >= 2 ? ref_entity(*map, 1, resolver) : nullptr;
    };
    walk_representation_items(rep, resolver, searched, mapped_of, [&](const DecodedEntity& item) {
        if (item.ifc_type() == TypeCode::IfcLightSourceGoniometric)
            out.push_back(extract_goniometric_source(item, resolver));
    });
}

// Only the fixture's own relative placement is read: the parent placement is not followed and no
// axes are applied, so the result is in the parent placement's coordinates. A broken link anywhere
// from fixture to placement, relative placement and point leaves the origin.
std::array<double, 3> local_position(const DecodedEntity& fixture, const EntityResolver& resolver) {
    std::array<double, 3> pos{0.0, 0.0, 0.0};
    if (fixture.attribute_count() < 6) return pos;
    SharedEntity placement = ref_entity(fixture, 5, resolver);
    if (!placement || placement->ifc_type() != TypeCode::IfcLocalPlacement || placement->attribute_count() < 2) return pos;
    SharedEntity relative = ref_entity(*placement, 1, resolver);
    if (!relative || relative->attribute_count() < 1) return pos;
    SharedEntity point = ref_entity(*relative, 0, resolver);
    if (!point || point->ifc_type() != TypeCode::IfcCartesianPoint || point->attribute_count() < 1) return pos;
    const auto* coords = point->attribute(0)->as_list();
    if (!coords) return pos;
    // A point with fewer than three coordinates is padded, so (3, 4) gives {3, 4, 0}.
    for (std::size_t i = 0; i < 3; ++i) pos[i] = i < coords->size() ? (*coords)[i].as_float().value_or(0.0) : 0.0;
    return pos;
}

}  // namespace

// The entity's class is not checked, so whatever type a fixture's relationship names is read with
// these positions.
LightFixtureTypeData extract_fixture_type(const DecodedEntity& entity) {
    LightFixtureTypeData t;
    t.id = entity.id().value;
    t.name = text_at(entity, 2);
    t.description = text_at(entity, 3);
    t.predefined_type = enum_at(entity, 9);
    return t;
}

// Attribute positions count the inherited light source attributes 0 to 3 first, then the
// goniometric ones from 4. The colour read is the light colour in 1, not the colour appearance in
// 5. Both callers here test the class before calling.
LightSourceData extract_goniometric_source(const DecodedEntity& entity, const EntityResolver& resolver) {
    LightSourceData s;
    s.id = entity.id().value;
    s.intensity = number_at(entity, 3);
    s.color_temperature = number_at(entity, 6);
    s.luminous_flux = number_at(entity, 7);
    s.emission_source = enum_at(entity, 8);
    if (entity.attribute_count() >= 2)
        if (SharedEntity colour = ref_entity(entity, 1, resolver); colour && colour->attribute_count() >= 4) {
            // Attribute 0 of the colour is its name, so red, green and blue start at 1. All three
            // must be numbers or the colour stays empty; no partial colour is stored.
            auto r = colour->attribute(1)->as_float(), g = colour->attribute(2)->as_float(), b = colour->attribute(3)->as_float();
            if (r && g && b) s.color_rgb = std::array<double, 3>{*r, *g, *b};
        }
    if (entity.attribute_count() >= 10)
        if (SharedEntity dist = ref_entity(entity, 9, resolver)) {
            LightDistributionData d;
            // A distribution with no readable type is reported as TYPE_C, and it is kept even when
            // it ends up with no planes.
            d.distribution_type = enum_at(*dist, 0).value_or("TYPE_C");
            if (dist->attribute_count() >= 2)
                if (const auto* data = dist->attribute(1)->as_list())
                    for (const auto& item : *data) {
                        auto id = item.as_entity_ref();
                        SharedEntity plane_entity = id ? resolver.get(*id) : nullptr;
                        if (!plane_entity) continue;
                        DistributionPlane plane;
                        plane.main_angle = number_at(*plane_entity, 0).value_or(0.0);
                        if (plane_entity->attribute_count() >= 3) {
                            const auto* angles = plane_entity->attribute(1)->as_list();
                            const auto* values = plane_entity->attribute(2)->as_list();
                            // Angles and values are parallel lists joined by position; the longer
                            // one is cut, so 3 angles and 2 values give 2 pairs. An entry that is
                            // not a number becomes 0 rather than being dropped, which keeps later
                            // pairs aligned.
                            if (angles && values)
                                for (std::size_t i = 0; i < std::min(angles->size(), values->size()); ++i)
                                    plane.intensities.emplace_back((*angles)[i].as_float().value_or(0.0),
                                                                   (*values)[i].as_float().value_or(0.0));
                        }
                        d.planes.push_back(std::move(plane));
                    }
            s.distribution = std::move(d);
        }
    return s;
}

void find_goniometric_in_items(const DecodedEntity& representation, const EntityResolver& resolver,
                               std::vector<LightSourceData>& out) {
    std::unordered_set<uint32_t> searched;
    search_items(representation, resolver, out, searched);
}

// Builds what the entity records alone can give; storey, properties and schema are left for the
// overload that takes the model. Both relationship indexes are complete before the fixture loop
// reads them, and the summary comes last because it sums the finished fixtures.
LightingExport extract_lighting_data(const EntityResolver& resolver) {
    LightingExport ex;
    // Looks only at the first entity of the type: when that one has no name the result is empty,
    // even if a later one has a name.
    auto first_name = [&](TypeCode type) -> std::optional<std::string> {
        auto all = resolver.entities_by_type(type);
        if (all.empty() || all.front()->attribute_count() < 3) return std::nullopt;
        return text_at(*all.front(), 2);
    };
    ex.project_name = first_name(TypeCode::IfcProject);
    ex.building_name = first_name(TypeCode::IfcBuilding);
    for (const auto& storey : resolver.entities_by_type(TypeCode::IfcBuildingStorey)) {
        StoreyData s;
        s.id = storey->id().value;
        s.name = text_at(*storey, 2).value_or("");
        s.elevation = storey->attribute_count() >= 10 ? number_at(*storey, 9).value_or(0.0) : 0.0;
        ex.storeys.push_back(std::move(s));
    }
    for (const auto& type : resolver.entities_by_type(TypeCode::IfcLightFixtureType))
        ex.light_fixture_types.push_back(extract_fixture_type(*type));

    // Relationships indexed once by the objects they name, in resolver order: the same first
    // match (groups, type for the fixture type) and the same full list (type representations)
    // as scanning them for every fixture.
    std::unordered_map<EntityId, SharedEntity, EntityIdHash> group_of;
    // Keyed by the group in attribute 6, not by the members in 4: a fixture is looked up here as
    // the group that light sources are assigned to. emplace keeps the first relationship for each
    // key. Relationships without a member list are left out, which lets the fixture loop
    // dereference that list without a test.
    for (const auto& rel : resolver.entities_by_type(TypeCode::IfcRelAssignsToGroup)) {
        if (rel->attribute_count() < 7 || !rel->attribute(4)->as_list()) continue;
        if (auto group = rel->ref_at(6)) group_of.emplace(*group, rel);
    }
    std::unordered_map<EntityId, std::vector<SharedEntity>, EntityIdHash> types_of;
    for (const auto& rel : resolver.entities_by_type(TypeCode::IfcRelDefinesByType)) {
        if (rel->attribute_count() < 5) continue;
        auto objects = rel->get_refs(4);
        if (!objects) continue;
        // A relationship that lists one object twice must count once for it; sorting first brings
        // equal ids together for unique. The order of relationships within each vector is not
        // affected.
        std::sort(objects->begin(), objects->end());
        objects->erase(std::unique(objects->begin(), objects->end()), objects->end());
        for (EntityId object : *objects) types_of[object].push_back(rel);
    }

    for (const auto& fixture : resolver.entities_by_type(TypeCode::IfcLightFixture)) {
        LightFixtureData f;
        f.id = fixture->id().value;
        f.global_id = text_at(*fixture, 0);
        f.name = text_at(*fixture, 2);
        f.description = text_at(*fixture, 3);
        f.object_type = text_at(*fixture, 4);
        f.position = local_position(*fixture, resolver);
        auto rels = types_of.find(fixture->id());
        if (rels != types_of.end()) {
            // Only the first relationship decides fixture_type; when it has no usable type, later
            // ones are not tried. The light source search below does go through them all.
            const auto& rel = *rels->second.front();
            if (rel.attribute_count() >= 6)
                if (SharedEntity type = ref_entity(rel, 5, resolver)) f.fixture_type = extract_fixture_type(*type);
        }

        // A group relationship takes precedence over geometry: once one is found, the fixture's
        // shape and its type are not searched, even if no member is a goniometric source.
        auto group = group_of.find(fixture->id());
        if (group != group_of.end()) {
            for (const auto& item : *group->second->attribute(4)->as_list()) {
                auto id = item.as_entity_ref();
                SharedEntity source = id ? resolver.get(*id) : nullptr;
                if (source && source->ifc_type() == TypeCode::IfcLightSourceGoniometric)
                    f.light_sources.push_back(extract_goniometric_source(*source, resolver));
            }
        } else {
            // One search per fixture: a representation shared by several of its paths adds its
            // sources once.
            std::unordered_set<uint32_t> searched;
            if (fixture->attribute_count() >= 7)
                if (SharedEntity shape = ref_entity(*fixture, 6, resolver))
                    if (auto reps = shape->get_refs(2))
                        for (EntityId rep_id : *reps)
                            if (SharedEntity rep = resolver.get(rep_id)) search_items(*rep, resolver, f.light_sources, searched);
            // The type's geometry is a fallback, used only when the fixture's own shape gave no
            // source. Attribute 6 of the type lists its representation maps, and attribute 1 of a
            // map is the representation to search.
            if (f.light_sources.empty() && rels != types_of.end())
                for (const auto& rel : rels->second) {
                    if (rel->attribute_count() < 6) continue;
                    SharedEntity type = ref_entity(*rel, 5, resolver);
                    if (!type) continue;
                    if (auto maps = type->get_refs(6))
                        for (EntityId map_id : *maps) {
                            SharedEntity map = resolver.get(map_id);
                            if (!map || map->attribute_count() < 2) continue;
                            if (SharedEntity rep = ref_entity(*map, 1, resolver)) search_items(*rep, resolver, f.light_sources, searched);
                        }
                }
        }
        ex.light_fixtures.push_back(std::move(f));
    }

    LightingSummary& s = ex.summary;
    s.total_fixtures = ex.light_fixtures.size();
    for (const auto& f : ex.light_fixtures) {
        s.total_light_sources += f.light_sources.size();
        // The total stays empty until a source with a flux is met, which tells no data from a sum
        // of 0: fluxes of 800, none and 1200 give 2000.
        for (const auto& src : f.light_sources)
            if (src.luminous_flux) s.total_luminous_flux = s.total_luminous_flux.value_or(0.0) + *src.luminous_flux;
        // Type names are kept once each, in order of first use; fixtures whose type has no name
        // add nothing.
        if (f.fixture_type && f.fixture_type->name &&
            std::find(s.fixture_types_used.begin(), s.fixture_types_used.end(), *f.fixture_type->name) == s.fixture_types_used.end())
            s.fixture_types_used.push_back(*f.fixture_type->name);
    }
    return ex;
}

namespace {

// The nearest Storey above each node of the spatial tree. An element listed twice keeps its
// first place.
std::unordered_map<EntityId, const ostrel_model::SpatialNode*, EntityIdHash> storeys_in_tree(
    const ostrel_model::SpatialNode& root) {
    // The values point into the tree under root, so the map must not be used after that tree is
    // gone.
    std::unordered_map<EntityId, const ostrel_model::SpatialNode*, EntityIdHash> out;
    std::vector<std::pair<const ostrel_model::SpatialNode*, const ostrel_model::SpatialNode*>> stack{{&root, nullptr}};
    while (!stack.empty()) {
        auto [node, storey] = stack.back();
        stack.pop_back();
        // A storey replaces the one inherited from above for its whole subtree and adds no entry
        // itself. With storey A holding space S holding fixture F, both S and F map to A; nodes
        // with no storey above them are left out.
        if (node->node_type == ostrel_model::NodeType::Storey) storey = node;
        else if (storey) out.emplace(node->id, storey);
        // Children are pushed last to first so that the first child is popped first; this order is
        // what makes emplace keep an element's first place.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.emplace_back(&*it, storey);
    }
    return out;
}

// Where each object sits: its spatial container (IfcRelContainedInSpatialStructure) or, for a
// part, the object it is part of (IfcRelAggregates); the first relationship in file order wins.
class Placement {
public:
    explicit Placement(const EntityResolver& resolver) : resolver_(resolver) {
        // The two relationship classes hold their ends in opposite positions: containment has the
        // children in 4 and the parent in 5, aggregation the reverse.
        add(TypeCode::IfcRelContainedInSpatialStructure, 4, 5, container_);
        add(TypeCode::IfcRelAggregates, 5, 4, whole_);
    }

    // The storey above an object, following containers and wholes; the walk remembers what it
    // passed, so cycles end.
    SharedEntity storey_of(EntityId id) const {
        std::unordered_set<uint32_t> passed{id.value};
        while (true) {
            // The container is tried before the whole. Fixture 50 contained in space 20, itself
            // aggregated under storey 10, climbs 50, 20, 10: the first step comes from container_,
            // the second from whole_.
            auto up = container_.find(id);
            if (up == container_.end()) up = whole_.find(id);
            // The end of the map is tested first, as up cannot be read there. insert fails on an
            // id already passed: with 7 part of 8 and 8 part of 7, a walk from 7 passes 8 and
            // stops on meeting 7 again.
            if (up == whole_.end() || !passed.insert(up->second.value).second) return nullptr;
            id = up->second;
            SharedEntity e = resolver_.get(id);
            if (e && e->ifc_type() == TypeCode::IfcBuildingStorey) return e;
        }
    }

private:
    // A relationship lacking its parent reference or its child list is skipped whole. emplace
    // ignores a child already present, which gives the first-wins rule.
    void add(TypeCode rel_type, std::size_t related, std::size_t relating, std::unordered_map<EntityId, EntityId, EntityIdHash>& out) {
        for (const auto& rel : resolver_.entities_by_type(rel_type)) {
            auto parent = rel->ref_at(relating);
            auto children = rel->get_refs(related);
            if (!parent || !children) continue;
            for (EntityId child : *children) out.emplace(child, *parent);
        }
    }

    // Held by reference and used by storey_of() as well as by the constructor, so the resolver
    // must outlive this object.
    const EntityResolver& resolver_;
    std::unordered_map<EntityId, EntityId, EntityIdHash> container_, whole_;
};

}  // namespace

// A fixture's storey comes from the relationships first, and from the spatial tree only when they
// lead to none.
LightingExport extract_lighting_data(const ostrel_model::IfcModel& model) {
    LightingExport ex = extract_lighting_data(model.resolver());
    ex.schema = model.metadata().schema_version;
    if (ex.light_fixtures.empty()) return ex;
    Placement placement(model.resolver());
    std::unordered_map<EntityId, const ostrel_model::SpatialNode*, EntityIdHash> tree_storeys;
    if (const ostrel_model::SpatialNode* root = model.spatial().spatial_tree()) tree_storeys = storeys_in_tree(*root);
    // Holds pointers into ex.storeys, which must not grow or be reordered while this map is in
    // use.
    std::unordered_map<uint64_t, const StoreyData*> storey_records;
    for (const StoreyData& s : ex.storeys) storey_records.emplace(s.id, &s);

    for (LightFixtureData& f : ex.light_fixtures) {
        EntityId id(static_cast<uint32_t>(f.id));
        // The storey's name and elevation as the storey list reads them, so both agree.
        if (SharedEntity storey = placement.storey_of(id)) {
            if (auto rec = storey_records.find(storey->id().value); rec != storey_records.end()) {
                f.storey = rec->second->name;
                f.storey_elevation = rec->second->elevation;
            }
        } else if (auto it = tree_storeys.find(id); it != tree_storeys.end()) {
            f.storey = it->second->name;
            if (it->second->elevation) f.storey_elevation = static_cast<double>(*it->second->elevation);
        }
        // Counts go by name, so two storeys with the same name share one count, and an unnamed
        // storey counts under its empty name. Fixtures without a storey are not counted, so the
        // sum can be below total_fixtures.
        if (f.storey) ++ex.summary.fixtures_per_storey[*f.storey];
        // Property values by set; a set name met again gets its own group, so nothing is merged away.
        for (ostrel_model::PropertySet& set : model.properties().property_sets(id)) {
            std::string key = set.name;
            // A third set named Pset finds "Pset" and "Pset (2)" taken and gets the key "Pset
            // (3)". The group's name stays as read, so the number shows only in the key.
            for (int n = 2; f.properties.count(key); ++n) key = set.name + " (" + std::to_string(n) + ")";
            PropertyGroup& group = f.properties[key];
            group.name = std::move(set.name);
            for (ostrel_model::Property& p : set.properties) group.properties.emplace(std::move(p.name), std::move(p.value));
        }
    }
    return ex;
}

namespace {

// The comma operator finishes key() before the value call starts, and the writer needs that order.
void write_type(json::PrettyWriter& w, const LightFixtureTypeData& t) {
    w.begin_object();
    w.key("id"), w.integer(t.id);
    w.key("name"), w.optional_string(t.name);
    w.key("description"), w.optional_string(t.description);
    w.key("predefined_type"), w.optional_string(t.predefined_type);
    w.end_object();
}

void write_source(json::PrettyWriter& w, const LightSourceData& s) {
    w.begin_object();
    w.key("id"), w.integer(s.id);
    w.key("source_type"), w.string(s.source_type);
    w.key("color_temperature"), w.optional_number(s.color_temperature);
    w.key("luminous_flux"), w.optional_number(s.luminous_flux);
    w.key("emission_source"), w.optional_string(s.emission_source);
    w.key("intensity"), w.optional_number(s.intensity);
    // A key must be followed by exactly one value, so a missing colour still writes null; the same
    // holds for distribution below.
    w.key("color_rgb");
    if (s.color_rgb) {
        w.begin_array();
        for (double c : *s.color_rgb) w.number(c);
        w.end_array();
    } else {
        w.null();
    }
    w.key("distribution");
    if (s.distribution) {
        w.begin_object();
        w.key("distribution_type"), w.string(s.distribution->distribution_type);
        w.key("planes");
        w.begin_array();
        for (const auto& plane : s.distribution->planes) {
            w.begin_object();
            w.key("main_angle"), w.number(plane.main_angle);
            w.key("intensities");
            w.begin_array();
            // Each sample becomes a two-element array, so an angle of 30 with value 120 is written
            // as 30 then 120.
            for (const auto& [angle, value] : plane.intensities) {
                w.begin_array();
                w.number(angle);
                w.number(value);
                w.end_array();
            }
            w.end_array();
            w.end_object();
        }
        w.end_array();
        w.end_object();
    } else {
        w.null();
    }
    w.end_object();
}

void write_fixture(json::PrettyWriter& w, const LightFixtureData& f) {
    w.begin_object();
    w.key("id"), w.integer(f.id);
    w.key("global_id"), w.optional_string(f.global_id);
    w.key("name"), w.optional_string(f.name);
    w.key("description"), w.optional_string(f.description);
    w.key("object_type"), w.optional_string(f.object_type);
    w.key("position");
    w.begin_array();
    for (double c : f.position) w.number(c);
    w.end_array();
    w.key("storey"), w.optional_string(f.storey);
    w.key("storey_elevation"), w.optional_number(f.storey_elevation);
    w.key("fixture_type");
    if (f.fixture_type) write_type(w, *f.fixture_type);
    else w.null();
    w.key("light_sources");
    w.begin_array();
    for (const auto& s : f.light_sources) write_source(w, s);
    w.end_array();
    w.key("properties");
    w.begin_object();
    // The outer key is the one made unique during extraction, while the inner name is the set's
    // own, so two sets of one name stay apart and both still show it.
    for (const auto& [key, group] : f.properties) {
        w.key(key);
        w.begin_object();
        w.key("name"), w.string(group.name);
        w.key("properties");
        w.begin_object();
        for (const auto& [name, value] : group.properties) w.key(name), w.string(value);
        w.end_object();
        w.end_object();
    }
    w.end_object();
    w.end_object();
}

}  // namespace

// Keys come out in the order of the calls below, so reordering these lines changes the output.
// Each begin call needs its matching end before take() hands over the text, or the brackets and
// indents no longer match.
std::string export_to_json(const LightingExport& ex) {
    json::PrettyWriter w;
    w.begin_object();
    w.key("schema"), w.string(ex.schema);
    w.key("project_name"), w.optional_string(ex.project_name);
    w.key("building_name"), w.optional_string(ex.building_name);
    w.key("storeys");
    w.begin_array();
    for (const auto& s : ex.storeys) {
        w.begin_object();
        w.key("id"), w.integer(s.id);
        w.key("name"), w.string(s.name);
        w.key("elevation"), w.number(s.elevation);
        w.end_object();
    }
    w.end_array();
    w.key("light_fixtures");
    w.begin_array();
    for (const auto& f : ex.light_fixtures) write_fixture(w, f);
    w.end_array();
    w.key("light_fixture_types");
    w.begin_array();
    for (const auto& t : ex.light_fixture_types) write_type(w, t);
    w.end_array();
    w.key("summary");
    w.begin_object();
    w.key("total_fixtures"), w.integer(ex.summary.total_fixtures);
    w.key("total_light_sources"), w.integer(ex.summary.total_light_sources);
    w.key("fixtures_per_storey");
    w.begin_object();
    for (const auto& [name, count] : ex.summary.fixtures_per_storey) w.key(name), w.integer(count);
    w.end_object();
    w.key("fixture_types_used");
    w.begin_array();
    for (const auto& name : ex.summary.fixture_types_used) w.string(name);
    w.end_array();
    w.key("total_luminous_flux"), w.optional_number(ex.summary.total_luminous_flux);
    w.end_object();
    w.end_object();
    return w.take();
}

}  // namespace ostrel_parser
