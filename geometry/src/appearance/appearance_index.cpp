/*
 * Answers which appearance an item or a whole element shows, from maps that build fills once. Item
 * styles are indexed first, then colour maps, then material styles; the material and type
 * relations are read only if some material style was found. Lookups go from the specific to the
 * general: the item's own style, the element's material, its type's material, then the default for
 * its IFC type. Element lookups first search the representations for a styled item and end in that
 * same chain.
 */
#include <deque>
#include <unordered_set>

#include "ostrel/geometry/appearance.hpp"
#include "style_reading.hpp"

namespace ostrel_geometry {

using ostrel_model::AttributeList;
using ostrel_model::AttributeValue;
using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::EntityIdHash;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using detail::upper_type_name;

// Default leaves the switch rather than returning, so a value outside the enumeration also yields
// "default".
std::string_view appearance_source_text(AppearanceSource source) {
    switch (source) {
        case AppearanceSource::Item: return "item";
        case AppearanceSource::Material: return "material";
        case AppearanceSource::Default: break;
    }
    return "default";
}

namespace {

// Accepts a single reference or a list of them, so callers need not know which form an attribute
// has. Null and other values give an empty result, and lists nested in the list are not descended
// into.
std::vector<EntityId> refs_of(const AttributeValue* value) {
    std::vector<EntityId> ids;
    if (!value) return ids;
    if (auto id = value->as_entity_ref()) ids.push_back(*id);
    if (const AttributeList* items = value->as_list())
        for (const AttributeValue& item : *items)
            if (auto id = item.as_entity_ref()) ids.push_back(*id);
    return ids;
}

// The IfcMaterial records behind a material select (a material, layer set and its usage, list,
// profile set and its usage, constituent set), in order; shared parts are visited once.
std::vector<EntityId> flatten_materials(const AttributeValue& relating, const EntityResolver& resolver) {
    std::vector<EntityId> materials;
    // Besides removing duplicates, this ends the walk when records refer to each other in a
    // circle.
    std::unordered_set<EntityId, EntityIdHash> seen;
    std::deque<EntityId> pending;
    for (EntityId id : refs_of(&relating)) pending.push_back(id);
    while (!pending.empty()) {
        EntityId id = pending.front();
        pending.pop_front();
        if (!seen.insert(id).second) continue;
        SharedEntity entity = resolver.get(id);
        if (!entity) continue;
        const std::string kind = upper_type_name(*entity);
        // Left unset here because every branch that does not assign it continues the loop.
        std::size_t next;  // the attribute holding the parts
        if (kind == "IFCMATERIAL") {
            materials.push_back(id);
            continue;
        } else if (kind == "IFCMATERIALLAYERSETUSAGE" || kind == "IFCMATERIALPROFILESETUSAGE" ||
                   kind == "IFCMATERIALPROFILESETUSAGETAPERING" || kind == "IFCMATERIALLAYERSET" ||
                   kind == "IFCMATERIALLAYER" || kind == "IFCMATERIALLAYERWITHOFFSETS" || kind == "IFCMATERIALLIST") {
            // A usage leads to its set, the set to its layers and a layer to its material. So
            // usage #1, set #2, layers #3 and #4 with materials #5 and #6 give {#5, #6}.
            next = 0;
        } else if (kind == "IFCMATERIALPROFILESET" || kind == "IFCMATERIALPROFILE" ||
                   kind == "IFCMATERIALPROFILEWITHOFFSETS" || kind == "IFCMATERIALCONSTITUENTSET" ||
                   kind == "IFCMATERIALCONSTITUENT") {
            next = 2;
        } else {
            continue;
        }
        for (EntityId part : refs_of(entity->attribute(next))) pending.push_back(part);
    }
    return materials;
}

}  // namespace

// Types are looked up by their upper-case names, as STEP writes them: the registry does not
// list every one of them, and unlisted names are matched as written.
AppearanceIndex AppearanceIndex::build(const EntityResolver& resolver) {
    AppearanceIndex index;
    for (const SharedEntity& styled : resolver.find_by_type_name("IFCSTYLEDITEM")) {
        auto item = styled->ref_at(0);
        // The first readable style of an item wins. One that yields no appearance leaves the item
        // free for a later styled item.
        if (!item || index.item_styles_.count(*item)) continue;
        if (auto appearance = detail::styled_item_appearance(*styled, resolver)) index.item_styles_.emplace(*item, *appearance);
    }
    // A colour map says what the faces of its face set look like, more precisely than a style.
    for (const SharedEntity& map : resolver.find_by_type_name("IFCINDEXEDCOLOURMAP")) {
        auto face_set = map->ref_at(0);
        if (!face_set) continue;
        // Assignment, unlike the emplace above, replaces an existing style, so this loop has to
        // run after the styled items. Of several maps for one face set the last readable one
        // stays.
        if (auto appearance = detail::colour_map_appearance(*map, resolver)) index.item_styles_[*face_set] = *appearance;
    }
    // IfcMaterialDefinitionRepresentation(Name, Description, Representations, RepresentedMaterial):
    // styled representations whose styled items have no Item.
    for (const SharedEntity& definition : resolver.find_by_type_name("IFCMATERIALDEFINITIONREPRESENTATION")) {
        auto material_id = definition->ref_at(3);
        if (!material_id || index.material_styles_.count(*material_id)) continue;
        SharedEntity material = resolver.get(*material_id);
        std::optional<Appearance> found;
        for (EntityId rep_id : refs_of(definition->attribute(2))) {
            SharedEntity rep = resolver.get(rep_id);
            if (!rep) continue;
            for (EntityId styled_id : refs_of(rep->attribute(3))) {
                SharedEntity styled = resolver.get(styled_id);
                // The assignment inside the condition is intended: a failed read resets found to
                // empty. This break leaves only the inner loop, hence the second test after it.
                if (styled && (found = detail::styled_item_appearance(*styled, resolver))) break;
            }
            if (found) break;
        }
        if (!found) continue;
        found->source = AppearanceSource::Material;
        // A style without a name of its own takes the material's Name, attribute 0, when that is a
        // string.
        if (found->name.empty() && material)
            if (auto name = material->attribute(0) ? material->attribute(0)->as_string() : std::nullopt)
                found->name = std::string(*name);
        index.material_styles_.emplace(*material_id, std::move(*found));
    }
    // Without a styled material these relations could not change an answer, since material lookups
    // end in material_styles_.
    if (!index.material_styles_.empty()) {
        // IfcRelAssociatesMaterial(..., RelatedObjects 4, RelatingMaterial 5)
        for (const SharedEntity& rel : resolver.find_by_type_name("IFCRELASSOCIATESMATERIAL")) {
            const AttributeValue* relating = rel->attribute(5);
            if (!relating) continue;
            std::vector<EntityId> materials = flatten_materials(*relating, resolver);
            if (materials.empty()) continue;
            for (EntityId object : refs_of(rel->attribute(4))) {
                auto& list = index.materials_[object];
                // Several relations for one object add up, and their order decides which styled
                // material is found first.
                list.insert(list.end(), materials.begin(), materials.end());
            }
        }
        // IfcRelDefinesByType(..., RelatedObjects 4, RelatingType 5)
        for (const SharedEntity& rel : resolver.find_by_type_name("IFCRELDEFINESBYTYPE")) {
            auto type = rel->ref_at(5);
            if (!type) continue;
            // emplace keeps the first type met for an object; later relations do not replace it.
            for (EntityId object : refs_of(rel->attribute(4))) index.type_of_.emplace(object, *type);
        }
    }
    return index;
}

std::optional<Appearance> AppearanceIndex::item_appearance(EntityId item) const {
    auto it = item_styles_.find(item);
    if (it == item_styles_.end()) return std::nullopt;
    return it->second;
}

// The first material that has a style wins: with #5 unstyled and #6 styled, #6 answers. The type
// is consulted also when the element has materials of its own but none of them is styled.
std::optional<Appearance> AppearanceIndex::material_appearance(EntityId element) const {
    auto styled_material = [&](EntityId object) -> std::optional<Appearance> {
        auto it = materials_.find(object);
        if (it == materials_.end()) return std::nullopt;
        for (EntityId material : it->second)
            if (auto style = material_styles_.find(material); style != material_styles_.end()) return style->second;
        return std::nullopt;
    };
    if (auto own = styled_material(element)) return own;
    if (auto type = type_of_.find(element); type != type_of_.end()) return styled_material(type->second);
    return std::nullopt;
}

Appearance AppearanceIndex::resolve(std::optional<EntityId> item, const DecodedEntity& element) const {
    if (item)
        if (auto styled = item_appearance(*item)) return *styled;
    if (auto material = material_appearance(element.id())) return *material;
    return default_appearance(element.ifc_type());
}

Appearance AppearanceIndex::element_appearance(const DecodedEntity& element, const EntityResolver& resolver) const {
    // Breadth-first over the element's representations and the representations its mapped items
    // instance, each visited once.
    std::deque<EntityId> representations;
    // Attribute 6 of a product is its Representation, and attribute 2 of that shape lists the
    // representations.
    if (auto shape_id = element.ref_at(6))
        if (SharedEntity shape = resolver.peek(*shape_id))
            for (EntityId rep : refs_of(shape->attribute(2))) representations.push_back(rep);
    std::unordered_set<EntityId, EntityIdHash> seen;
    // With no item styles the walk could find nothing, so it is skipped and the material decides.
    while (!representations.empty() && !item_styles_.empty()) {
        EntityId rep_id = representations.front();
        representations.pop_front();
        if (!seen.insert(rep_id).second) continue;
        SharedEntity rep = resolver.peek(rep_id);
        if (!rep) continue;
        for (EntityId item_id : refs_of(rep->attribute(3))) {
            // The first styled item in this order stands for the whole element, even if later
            // items look different.
            if (auto styled = item_appearance(item_id)) return *styled;
            SharedEntity item = resolver.peek(item_id);
            // Only mapped items lead further; operands inside other items, such as boolean
            // results, are not searched.
            if (!item || item->ifc_type() != ostrel_model::TypeCode::IfcMappedItem) continue;
            auto map_id = item->ref_at(0);
            SharedEntity map = map_id ? resolver.peek(*map_id) : nullptr;
            // The mapped item's attribute 0 is its map, whose attribute 1 is the shared
            // representation. It joins the end of the queue, so the element's direct
            // representations are searched before it.
            if (auto source = map ? map->ref_at(1) : std::nullopt) representations.push_back(*source);
        }
    }
    return resolve(std::nullopt, element);
}

}  // namespace ostrel_geometry
