/*
 * Builds a tree of nodes from a resolver's entities, starting at the project, and answers storey,
 * name and type queries. SpatialQueryImpl::build has a SpatialBuilder index two kinds of
 * relationship by parent and walk them depth-first, then moves the tree and the element-to-storey
 * map into the result. The name and type index is separate: the first search makes it from the
 * resolver's full id list, so it covers entities the tree leaves out.
 */
#include "ostrel/parser/spatial.hpp"

#include <algorithm>
#include <span>
#include <unordered_set>

#include "ostrel/model/unicode.hpp"
#include "ostrel/parser/resolver.hpp"

namespace ostrel_parser {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::EntityIdHash;
using ostrel_model::IfcType;
using ostrel_model::NodeType;
using ostrel_model::SharedEntity;
using ostrel_model::SpatialNode;
using ostrel_model::StoreyInfo;
using ostrel_model::TypeCode;

namespace {

// The element types whose Representation attribute is recorded as a geometry flag.
bool records_geometry_flag(const IfcType& type) {
    switch (type.code()) {
        case TypeCode::IfcWall: case TypeCode::IfcWallStandardCase: case TypeCode::IfcSlab: case TypeCode::IfcBeam:
        case TypeCode::IfcColumn: case TypeCode::IfcDoor: case TypeCode::IfcWindow: case TypeCode::IfcStair:
        case TypeCode::IfcStairFlight: case TypeCode::IfcRoof: case TypeCode::IfcCovering: case TypeCode::IfcRailing:
        case TypeCode::IfcPlate: case TypeCode::IfcMember: case TypeCode::IfcCurtainWall: case TypeCode::IfcFooting:
        case TypeCode::IfcPile: case TypeCode::IfcBuildingElementProxy: case TypeCode::IfcElementAssembly:
        case TypeCode::IfcOpeningElement: case TypeCode::IfcFurnishingElement: case TypeCode::IfcFlowTerminal:
        case TypeCode::IfcFlowSegment: case TypeCode::IfcFlowFitting: case TypeCode::IfcLightFixture:
            return true;
        default: return false;
    }
}

using ChildMap = std::unordered_map<EntityId, std::vector<EntityId>, EntityIdHash>;

// Serves one build: it holds a reference to the resolver, and its frames hold spans into its own
// maps, so the maps must not change once the walk begins.
class SpatialBuilder {
public:
    explicit SpatialBuilder(const ResolverImpl& resolver) : resolver_(resolver) {
        // Relationships indexed by their relating object give the same children, in the same
        // order, as scanning every relationship for every node.
        index_relationships(TypeCode::IfcRelAggregates, 4, 5, aggregated_);
        // The two positions are swapped against the call above: here the parent sits at attribute
        // 5 and the children at 4.
        index_relationships(TypeCode::IfcRelContainedInSpatialStructure, 5, 4, contained_);
        // Caps how many children the walk may place. An entity reachable through several parents
        // is copied under each, which can multiply without any cycle. A resolver with 100 entities
        // gives 8 * 100 + 1024 = 1824.
        node_budget_ = 8 * resolver.entity_count() + 1024;
    }

    SpatialNode create_node(const DecodedEntity& entity) const {
        SpatialNode node;
        node.id = entity.id();
        // Attribute positions count from zero, so reading position 2 needs at least three
        // attributes. A name that is not a string leaves the field at its default.
        if (entity.attribute_count() >= 3)
            if (auto name = entity.attribute(2)->as_string()) node.name = std::string(*name);
        node.entity_type = entity.ifc_type().debug_name();
        node.node_type = ostrel_model::node_type_for(entity.ifc_type());
        node.has_geometry = records_geometry_flag(entity.ifc_type()) && entity.attribute_count() >= 7 &&
                            entity.attribute(6)->as_entity_ref().has_value();
        if (entity.ifc_type() == TypeCode::IfcBuildingStorey && entity.attribute_count() >= 10)
            if (auto elevation = entity.attribute(9)->as_float()) node.elevation = static_cast<float>(*elevation);
        return node;
    }

    // Builds the subtree of `root` depth-first. An explicit stack stands in for recursion so that
    // a chain of any depth comes back whole; an entity already on the current branch is left
    // out, which cuts aggregation and containment cycles.
    void add_spatial_children(SpatialNode& root) {
        std::vector<Frame> branch;
        enter(branch, root);
        while (!branch.empty()) {
            Frame& frame = branch.back();
            SpatialNode& node = *frame.node;
            // `next` runs through both lists as one sequence. With 2 aggregated and 3 contained
            // children, 0 and 1 pick aggregated ones, 2 to 4 pick contained ones, and 5 ends the
            // node.
            bool containment = frame.next >= frame.aggregated.size();
            if (containment && frame.next - frame.aggregated.size() >= frame.contained.size()) {
                // Leaving the branch frees the id, so the same entity may appear again under
                // another parent; just its own ancestors block it.
                on_branch_.erase(node.id.value);
                branch.pop_back();
                continue;
            }
            EntityId child_id = containment ? frame.contained[frame.next - frame.aggregated.size()] : frame.aggregated[frame.next];
            // Advance before the skips below, or a skipped child would be looked at again without
            // end.
            ++frame.next;
            // Once the budget is spent, the remaining children are passed over while the stack
            // unwinds, so the tree comes back shortened but complete in form.
            if (on_branch_.count(child_id.value) || node_budget_ == 0) continue;
            SharedEntity child = resolver_.peek(child_id);
            if (!child) continue;
            --node_budget_;
            // Recorded for direct containment in a storey, so parts aggregated under a contained
            // element get no entry. If several storeys contain an element, the last one visited
            // wins.
            if (containment && node.node_type == NodeType::Storey) element_storey[child_id] = node.id;
            // Growing this list may move the siblings already in it. That is harmless to the
            // stack: a node gains children while its frame is on top, when no child of it has a
            // frame.
            node.children.push_back(create_node(*child));
            enter(branch, node.children.back());  // `frame` and `node` may dangle from here on
        }
    }

    std::unordered_map<EntityId, EntityId, EntityIdHash> element_storey;

private:
    // Appends, so several relationships with one parent merge in the order of their ids. Six
    // attributes are enough for both positions in use, 4 and 5; a relationship lacking a usable
    // parent or child list is skipped.
    void index_relationships(TypeCode rel_type, std::size_t relating, std::size_t related, ChildMap& out) {
        for (EntityId rel_id : resolver_.ids_of_type(rel_type)) {
            SharedEntity rel = resolver_.peek(rel_id);
            if (!rel || rel->attribute_count() < 6) continue;
            auto parent = rel->ref_at(relating);
            auto children = rel->get_refs(related);
            if (!parent || !children) continue;
            auto& list = out[*parent];
            list.insert(list.end(), children->begin(), children->end());
        }
    }

    // A node on the branch being built, with the children it has yet to place: its aggregated
    // parts first, then the elements it contains.
    struct Frame {
        SpatialNode* node;
        std::span<const EntityId> aggregated, contained;
        std::size_t next = 0;
    };

    void enter(std::vector<Frame>& branch, SpatialNode& node) {
        on_branch_.insert(node.id.value);
        branch.push_back(Frame{&node, children_in(aggregated_, node.id), children_in(contained_, node.id)});
    }

    // A parent with no entry yields an empty span, so leaf nodes need no special case in the walk.
    static std::span<const EntityId> children_in(const ChildMap& map, EntityId parent) {
        auto it = map.find(parent);
        return it == map.end() ? std::span<const EntityId>{} : std::span<const EntityId>(it->second);
    }

    const ResolverImpl& resolver_;
    ChildMap aggregated_, contained_;
    // Ids of the nodes that have a frame on the stack.
    std::unordered_set<uint32_t> on_branch_;
    uint64_t node_budget_ = 0;
};

}  // namespace

std::unique_ptr<SpatialQueryImpl> SpatialQueryImpl::build(std::shared_ptr<const ResolverImpl> resolver) {
    auto out = std::make_unique<SpatialQueryImpl>();
    out->resolver_ = resolver;
    const auto& projects = resolver->ids_of_type(TypeCode::IfcProject);
    SharedEntity project;
    // Takes the first project the resolver can deliver; if none can be read, `project` ends up
    // null.
    for (EntityId id : projects)
        if ((project = resolver->peek(id))) break;
    // The result then has no tree and no storeys, but it keeps the resolver, so searches still
    // work.
    if (!project) return out;
    SpatialBuilder builder(*resolver);
    SpatialNode root = builder.create_node(*project);
    builder.add_spatial_children(root);
    out->element_storey_ = std::move(builder.element_storey);
    out->tree_ = std::move(root);
    // Read from the stored tree, because `root` has been moved from.
    out->storeys_ = ostrel_model::collect_storeys(*out->tree_);
    return out;
}

std::vector<EntityId> SpatialQueryImpl::elements_in_storey(EntityId storey_id) const {
    if (!tree_) return {};
    const SpatialNode* node = tree_->find(storey_id);
    return node ? node->element_ids() : std::vector<EntityId>{};
}

std::optional<EntityId> SpatialQueryImpl::containing_storey(EntityId element_id) const {
    auto it = element_storey_.find(element_id);
    if (it == element_storey_.end()) return std::nullopt;
    return it->second;
}

// Concurrent first callers wait for a single build, and later calls get the same index.
const SpatialQueryImpl::SearchIndex& SpatialQueryImpl::search_index() const {
    std::call_once(search_once_, [this] {
        auto index = std::make_unique<SearchIndex>();
        // A default-constructed query has no resolver and gets an empty index, so its searches
        // find nothing.
        if (resolver_) {
            for (EntityId id : resolver_->all_ids()) {
                SharedEntity e = resolver_->peek(id);
                if (!e) continue;
                index->by_type[e->ifc_type()].push_back(id);
                if (e->attribute_count() >= 3)
                    if (auto name = e->attribute(2)->as_string())
                        index->by_name[ostrel_model::unicode::to_lower(*name)].push_back(id);
            }
        }
        // Stored as the last step: if the build throws, no partial index is kept and the next call
        // tries again.
        search_index_ = std::move(index);
    });
    return *search_index_;
}

std::vector<EntityId> SpatialQueryImpl::search(std::string_view query) const {
    const SearchIndex& index = search_index();
    std::vector<EntityId> out;
    std::string q = ostrel_model::unicode::to_lower(query);
    // Names were stored in lower case, so the query is lowered to match; types are compared in
    // upper case below. An empty query takes every indexed entity.
    for (const auto& [name, ids] : index.by_name)
        if (q.empty() || name.find(q) != std::string::npos) out.insert(out.end(), ids.begin(), ids.end());
    std::string Q = ostrel_model::unicode::to_upper(query);
    for (const auto& [type, ids] : index.by_type)
        if (Q.empty() || ostrel_model::unicode::to_upper(type.debug_name()).find(Q) != std::string::npos)
            out.insert(out.end(), ids.begin(), ids.end());
    // An entity matching by both name and type was added twice. Sorting puts the copies side by
    // side, which unique needs to drop them.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Looks up a single key without widening to subtypes; ids keep the order of the resolver's full
// list.
std::vector<EntityId> SpatialQueryImpl::elements_by_type(const IfcType& type) const {
    const SearchIndex& index = search_index();
    auto it = index.by_type.find(type);
    return it == index.by_type.end() ? std::vector<EntityId>{} : it->second;
}

}  // namespace ostrel_parser
