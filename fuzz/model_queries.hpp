#pragma once
// Asks a model every question its interfaces answer, for every entity, and checks what must
// hold whatever the input: ids that are listed resolve, the tree's nodes are entities of the
// model, storeys are sorted.

#include <algorithm>
#include <cmath>

#include "fuzz_support.hpp"
#include "ostrel/model/traits.hpp"
#include "ostrel/parser/lighting.hpp"

namespace ostrel_fuzz {

inline void ask_everything(const ostrel_model::IfcModel& model) {
    const auto& resolver = model.resolver();
    const auto& spatial = model.spatial();
    const auto& properties = model.properties();
    (void)model.metadata();
    FUZZ_REQUIRE(std::isfinite(model.unit_scale()) && model.unit_scale() > 0);

    std::vector<ostrel_model::EntityId> ids = resolver.all_ids();
    FUZZ_REQUIRE(ids.size() == resolver.entity_count());
    for (ostrel_model::EntityId id : ids) {
        ostrel_model::SharedEntity entity = resolver.get(id);
        if (!entity) continue;  // a record that does not decode
        FUZZ_REQUIRE(entity->id() == id);
        for (const auto& set : properties.property_sets(id)) (void)set;
        for (const auto& quantity : properties.quantities(id)) (void)quantity;
        (void)properties.get_property(id, "Name");
        (void)properties.global_id(id);
        (void)properties.name(id);
        (void)properties.description(id);
        (void)properties.object_type(id);
        (void)properties.tag(id);
        (void)properties.goniometric_sources(id);
        (void)spatial.containing_storey(id);
        for (const ostrel_model::AttributeValue& value : entity->attributes()) {
            (void)resolver.resolve_ref(value);
            (void)resolver.resolve_ref_list(value);
        }
        // count_by_type is not checked against the entity: the scanner reads type names in
        // ASCII and the tokenizer in any script, so "#3=S\u03b4();" is counted as an S.
        (void)resolver.count_by_type(entity->ifc_type());
        auto same_type = spatial.elements_by_type(entity->ifc_type());
        FUZZ_REQUIRE(std::find(same_type.begin(), same_type.end(), id) != same_type.end());
    }
    if (!ids.empty())
        if (ostrel_model::SharedEntity first = resolver.get(ids.front()))
            for (const auto& entity : resolver.entities_by_type(first->ifc_type()))
                FUZZ_REQUIRE(entity->ifc_type() == first->ifc_type());

    if (const ostrel_model::SpatialNode* root = spatial.spatial_tree()) {
        std::vector<const ostrel_model::SpatialNode*> stack{root};
        while (!stack.empty()) {
            const ostrel_model::SpatialNode* node = stack.back();
            stack.pop_back();
            FUZZ_REQUIRE(resolver.get(node->id) != nullptr);
            for (const auto& child : node->children) stack.push_back(&child);
        }
        for (ostrel_model::EntityId element : spatial.all_elements()) FUZZ_REQUIRE(root->find(element) != nullptr);
        auto storeys = spatial.storeys();
        for (std::size_t i = 1; i < storeys.size(); ++i)
            FUZZ_REQUIRE(!(storeys[i].elevation < storeys[i - 1].elevation));
        for (const auto& storey : storeys) (void)spatial.elements_in_storey(storey.id);
    }
    (void)spatial.search("");
    (void)spatial.search("wall");

    std::string json = ostrel_parser::export_to_json(ostrel_parser::extract_lighting_data(resolver));
    FUZZ_REQUIRE(!json.empty());
}

}  // namespace ostrel_fuzz
