/*
 * Supplies the shared behaviour behind the model's interfaces: text for node and quantity kinds,
 * walks over the spatial tree, and resolver, query and property methods composed from more basic
 * calls. Tree copying, destruction and searching use explicit work lists instead of recursion. The
 * resolver methods build on get, peek, all_ids and entities_by_type, so their results and cost
 * follow from those. SpatialQuery removes repeated elements, whereas SpatialNode's own walks
 * report every occurrence.
 */
#include "ostrel/model/traits.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace ostrel_model {

std::string_view node_type_text(NodeType t) {
    switch (t) {
        case NodeType::Project: return "Project";
        case NodeType::Site: return "Site";
        case NodeType::Building: return "Building";
        case NodeType::Storey: return "Storey";
        case NodeType::Space: return "Space";
        case NodeType::Element: return "Element";
        case NodeType::Facility: return "Facility";
        // Contains a space, so this text differs from the enumerator's name.
        case NodeType::FacilityPart: return "Facility Part";
    }
    return "Element";
}

NodeType node_type_for(const IfcType& type) {
    switch (type.code()) {
        case TypeCode::IfcProject: return NodeType::Project;
        case TypeCode::IfcSite: return NodeType::Site;
        case TypeCode::IfcBuilding: return NodeType::Building;
        case TypeCode::IfcBuildingStorey: return NodeType::Storey;
        case TypeCode::IfcSpace: return NodeType::Space;
        case TypeCode::IfcRoad: case TypeCode::IfcBridge: case TypeCode::IfcRailway: case TypeCode::IfcFacility:
            return NodeType::Facility;
        case TypeCode::IfcRoadPart: case TypeCode::IfcBridgePart: case TypeCode::IfcRailwayPart:
        case TypeCode::IfcFacilityPart:
            return NodeType::FacilityPart;
        // Every type not listed, including unknown ones, counts as an element and so appears in
        // the element walks below.
        default: return NodeType::Element;
    }
}

std::vector<StoreyInfo> collect_storeys(const SpatialNode& root) {
    std::vector<StoreyInfo> out;
    std::vector<const SpatialNode*> stack{&root};
    while (!stack.empty()) {
        const SpatialNode* n = stack.back();
        stack.pop_back();
        // A storey without an elevation is listed at 0 and sorts among those at that level.
        if (n->node_type == NodeType::Storey)
            out.push_back(StoreyInfo{n->id, n->name, n->elevation.value_or(0.0f), n->element_count()});
        // Pushed in reverse so that the first child is popped first, which gives document order;
        // the stable sort keeps that order for storeys of equal elevation.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    }
    std::stable_sort(out.begin(), out.end(), [](const StoreyInfo& a, const StoreyInfo& b) {
        bool an = std::isnan(a.elevation), bn = std::isnan(b.elevation);
        // NaN sorts after every number and equal to another NaN, so 3, NaN, 0 becomes 0, 3, NaN. A
        // plain < would break the strict weak ordering that the sort requires.
        if (an || bn) return !an && bn;
        return a.elevation < b.elevation;
    });
    return out;
}

std::string_view quantity_type_text(QuantityType t) {
    switch (t) {
        case QuantityType::Length: return "Length";
        case QuantityType::Area: return "Area";
        case QuantityType::Volume: return "Volume";
        case QuantityType::Count: return "Count";
        case QuantityType::Weight: return "Weight";
        case QuantityType::Time: return "Time";
    }
    return "Length";
}

namespace {

// Every field but the children.
void copy_fields(SpatialNode& to, const SpatialNode& from) {
    // A field added to SpatialNode must be added here too, or copies will lack it.
    to.id = from.id;
    to.node_type = from.node_type;
    to.name = from.name;
    to.entity_type = from.entity_type;
    to.elevation = from.elevation;
    to.has_geometry = from.has_geometry;
}

}  // namespace

// Works through pairs of target and source nodes: each step creates the children of one target and
// queues them with their sources. This keeps the call depth constant for deep trees.
SpatialNode::SpatialNode(const SpatialNode& other) {
    copy_fields(*this, other);
    std::vector<std::pair<SpatialNode*, const SpatialNode*>> pending{{this, &other}};
    while (!pending.empty()) {
        auto [to, from] = pending.back();
        pending.pop_back();
        // Reserved up front, so the children's addresses stay put while they wait in `pending`.
        to->children.reserve(from->children.size());
        for (const SpatialNode& child : from->children) {
            copy_fields(to->children.emplace_back(), child);
            pending.emplace_back(&to->children.back(), &child);
        }
    }
}

SpatialNode& SpatialNode::operator=(const SpatialNode& other) {
    // The copy is complete before the old children are dropped, so assigning a node from its own
    // subtree works, and a failed copy leaves the target unchanged.
    if (this != &other) *this = SpatialNode(other);
    return *this;
}

SpatialNode::~SpatialNode() {
    // Subtrees are detached into a flat list, so each node is destroyed with no children left.
    std::vector<SpatialNode> detached;
    // Childless children are left to the vector's own destructor, where their destructors find
    // nothing to detach.
    for (SpatialNode& child : children)
        if (!child.children.empty()) detached.push_back(std::move(child));
    while (!detached.empty()) {
        // Takes the node out of the list before its children are pushed, since a push may
        // reallocate the list. When node goes out of scope it holds only leaves and moved-from
        // children, so destructors nest only a constant number of levels.
        SpatialNode node = std::move(detached.back());
        detached.pop_back();
        for (SpatialNode& child : node.children)
            if (!child.children.empty()) detached.push_back(std::move(child));
    }
}

// Pre-order walks use an explicit stack so that no tree shape can exhaust the call stack.
std::vector<EntityId> SpatialNode::element_ids() const {
    // The node itself is included when it is an element, and an id that occurs twice in the tree
    // is returned twice.
    std::vector<EntityId> ids;
    std::vector<const SpatialNode*> stack{this};
    while (!stack.empty()) {
        const SpatialNode* n = stack.back();
        stack.pop_back();
        if (n->node_type == NodeType::Element) ids.push_back(n->id);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    }
    return ids;
}

uint64_t SpatialNode::element_count() const {
    uint64_t count = 0;
    std::vector<const SpatialNode*> stack{this};
    while (!stack.empty()) {
        const SpatialNode* n = stack.back();
        stack.pop_back();
        if (n->node_type == NodeType::Element) ++count;
        // Order does not affect a count, so the children need no reversal here.
        for (const SpatialNode& c : n->children) stack.push_back(&c);
    }
    return count;
}

const SpatialNode* SpatialNode::find(EntityId target) const {
    std::vector<const SpatialNode*> stack{this};
    while (!stack.empty()) {
        const SpatialNode* n = stack.back();
        stack.pop_back();
        // Returns the first match in pre-order, starting with this node. The pointer refers into
        // the tree and lasts only as long as that node stays in place.
        if (n->id == target) return n;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    }
    return nullptr;
}

SharedEntity EntityResolver::resolve_ref(const AttributeValue& value) const {
    // A value that is not a reference gives an empty pointer, so the caller cannot tell this from
    // a reference that get did not resolve.
    if (auto id = value.as_entity_ref()) return get(*id);
    return nullptr;
}

std::vector<SharedEntity> EntityResolver::resolve_ref_list(const AttributeValue& value) const {
    std::vector<SharedEntity> out;
    // Items that are not references, or that get does not resolve, are skipped, so result
    // positions need not match list positions. Nested lists are not entered, and a value that is
    // not a list gives an empty result.
    if (const AttributeList* items = value.as_list()) {
        for (const AttributeValue& item : *items)
            if (auto id = item.as_entity_ref())
                if (SharedEntity e = get(*id)) out.push_back(std::move(e));
    }
    return out;
}

std::vector<SharedEntity> EntityResolver::find_by_type_name(std::string_view name) const {
    // Parsing ignores case, so "ifcwall" and "IFCWALL" ask for the same type.
    return entities_by_type(IfcType::parse(name));
}

uint64_t EntityResolver::entity_count() const { return all_ids().size(); }

std::vector<IfcType> EntityResolver::entity_types() const {
    std::unordered_set<IfcType, IfcTypeHash> seen;
    for (EntityId id : all_ids())
        if (SharedEntity e = peek(id)) seen.insert(e->ifc_type());
    // The order is that of a hash set and must not be relied on.
    return {seen.begin(), seen.end()};
}

std::vector<EntityId> EntityResolver::ids_by_type(const IfcType& type) const {
    std::vector<EntityId> ids;
    for (const SharedEntity& e : entities_by_type(type)) ids.push_back(e->id());
    return ids;
}

// An element reached twice (contained in a storey and aggregated, or listed by two parents) is
// listed once, where it is first met.
std::vector<EntityId> SpatialQuery::all_elements() const {
    const SpatialNode* root = spatial_tree();
    if (!root) return {};
    std::vector<EntityId> ids = root->element_ids();
    std::unordered_set<uint32_t> seen;
    seen.reserve(ids.size());
    // insert reports false for an id already seen, so 5, 7, 5 becomes 5, 7 with the order kept.
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](EntityId id) { return !seen.insert(id.value).second; }), ids.end());
    return ids;
}

// Counts distinct ids, so it can be lower than SpatialNode::element_count on the same tree. Each
// call walks the tree and builds the whole list.
uint64_t SpatialQuery::element_count() const { return all_elements().size(); }

std::optional<Property> PropertyReader::get_property(EntityId id, std::string_view name) const {
    // The first exact, case-sensitive match in set order wins, even if a later set has the same
    // name. Moving the match out relies on property_sets returning a fresh result for each call.
    for (PropertySet& set : property_sets(id))
        for (Property& p : set.properties)
            if (p.name == name) return std::move(p);
    return std::nullopt;
}

std::optional<Quantity> PropertyReader::get_quantity(EntityId id, std::string_view name) const {
    // Quantities form one flat list, so among equal names the first one listed is returned.
    for (Quantity& q : quantities(id))
        if (q.name == name) return std::move(q);
    return std::nullopt;
}

// Gives nullopt for every id, so callers must treat a missing object type as a normal answer.
std::optional<std::string> PropertyReader::object_type(EntityId) const { return std::nullopt; }

std::vector<GoniometricData> PropertyReader::goniometric_sources(EntityId) const { return {}; }

}  // namespace ostrel_model
