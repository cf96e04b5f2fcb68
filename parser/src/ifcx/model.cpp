/*
 * Turns one or more IFCX documents into a model that can be queried by id, type, name and place in
 * the building. The entries of the layers are composed into nodes, each node becomes an entity,
 * and the spatial tree is built from nodes and entities together. An entity id is its node's
 * position plus one, and this numbering ties the nodes, the entities and the per-node flags to
 * each other. Loading therefore runs in a fixed order: compose, build_entities,
 * build_spatial_tree. The queries afterwards only read what loading left behind.
 */
#include "ostrel/parser/ifcx/model.hpp"

#include <algorithm>
#include <unordered_set>

#include "ostrel/model/unicode.hpp"

namespace ostrel_parser::ifcx {

using ostrel_model::AttributeList;
using ostrel_model::AttributeValue;
using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::IfcType;
using ostrel_model::SharedEntity;
using ostrel_model::SpatialNode;
using ostrel_model::TypeCode;

namespace {

// A tree stops growing past this many nodes per composed node: a node listed by many parents is
// built under each of them, which shared sub-structure could otherwise multiply without end.
constexpr std::size_t kTreeNodesPerNode = 8;

// A null pointer and a value of another kind both give nullopt, so lookup results can be passed in
// unchecked.
std::optional<std::string> string_text(const JsonValue* value) {
    if (value && value->is_string()) return value->string();
    return std::nullopt;
}

}  // namespace

// A missing or malformed class gives the unknown type with an empty name, so the node still gets
// an entity and an entry in the type index.
IfcType extract_ifc_type(const JsonValue* ifc_class) {
    if (!ifc_class || !ifc_class->is_object()) return IfcType::unknown("");
    const JsonValue* code = ifc_class->member("code");
    if (!code || !code->is_string()) return IfcType::unknown("");
    return IfcType::parse(code->string());
}

// The type name stands in only when Name is absent. A Name that is present but not a string, such
// as 5, gives no name even if a type name exists.
std::optional<std::string> node_name(const JsonValue* name, const JsonValue* type_name) {
    return name ? string_text(name) : string_text(type_name);
}

ostrel_model::Result<std::shared_ptr<IfcxModel>, ostrel_model::ParseError> IfcxModel::parse(std::string_view content) {
    auto document = read_ifcx_document(content);
    if (!document) return ostrel_model::make_err(ostrel_model::ParseError::invalid_format(std::move(document).error()));
    std::vector<IfcxFile> layers;
    layers.push_back(std::move(document).value());
    return from_documents(layers);
}

ostrel_model::Result<std::shared_ptr<IfcxModel>, ostrel_model::ParseError> IfcxModel::parse_layers(
    std::span<const std::string_view> contents) {
    std::vector<IfcxFile> layers;
    layers.reserve(contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        auto document = read_ifcx_document(contents[i]);
        // The first layer that fails ends the whole parse. Positions are reported from 1, so a
        // failure in contents[0] reads "layer 1: ...".
        if (!document)
            return ostrel_model::make_err(ostrel_model::ParseError::invalid_format(
                "layer " + std::to_string(i + 1) + ": " + std::move(document).error()));
        layers.push_back(std::move(document).value());
    }
    return from_documents(layers);
}

std::shared_ptr<IfcxModel> IfcxModel::from_documents(std::vector<IfcxFile>& layers) {
    auto model = std::make_shared<IfcxModel>();
    // These point into the layers, in layer order with the strongest last, so the layers must stay
    // in place until compose returns.
    std::vector<IfcxNode*> entries;
    for (IfcxFile& layer : layers)
        for (IfcxNode& entry : layer.data) entries.push_back(&entry);
    model->nodes_ = compose(entries);
    model->build_entities();
    // The tree reads the entities, the path index and the mesh flags, all of which build_entities
    // has to fill first.
    model->tree_ = model->build_spatial_tree();

    ostrel_model::ModelMetadata& md = model->metadata_;
    if (!layers.empty()) {
        // The last layer is the strongest, and the one that imports the others.
        const IfcxHeader& header = layers.back().header;
        md.schema_version = "IFC5 (" + header.ifcx_version + ")";
        md.originating_system = header.author;
        md.file_name = header.id;
        md.timestamp = header.timestamp;
    }
    // An import named by several layers is listed once, where it is first met; layer ids are
    // listed as they come, repeats included.
    std::unordered_set<std::string> listed;
    for (const IfcxFile& layer : layers) {
        md.layers.push_back(layer.header.id);
        for (const ImportNode& import : layer.imports)
            if (listed.insert(import.uri).second) md.imports.push_back(import.uri);
    }
    return model;
}

void IfcxModel::build_entities() {
    const auto& nodes = nodes_.nodes();
    id_to_node_.reserve(nodes.size());
    // All paths get their ids before any entity is made, because a node's children may stand later
    // in the list than the node itself.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        path_to_id_.emplace(nodes[i].path, EntityId(static_cast<uint32_t>(i + 1)));
        // These pointers hold only while the node vector is neither resized nor replaced.
        id_to_node_.push_back(&nodes[i]);
    }
    // The few attributes every node needs, composed for all nodes at once.
    auto classes = nodes_.resolve_everywhere("bsi::ifc::class");
    auto names = nodes_.resolve_everywhere("bsi::ifc::prop::Name");
    auto type_names = nodes_.resolve_everywhere("bsi::ifc::prop::TypeName");
    auto descriptions = nodes_.resolve_everywhere("bsi::ifc::prop::Description");
    auto meshes = nodes_.resolve_everywhere("usd::usdgeom::mesh");
    entities_.reserve(nodes.size());
    has_mesh_.reserve(nodes.size());
    classed_.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ComposedNode& node = nodes[i];
        EntityId id(static_cast<uint32_t>(i + 1));
        IfcType type = extract_ifc_type(classes[i]);
        // Slots are read back by position: name() takes slot 2 and description() slot 3, so the
        // positions here and there must change together.
        AttributeList attrs(10);
        attrs[0] = AttributeValue::string(node.path);
        if (auto name = node_name(names[i], type_names[i])) attrs[2] = AttributeValue::string(*name);
        if (auto description = string_text(descriptions[i])) attrs[3] = AttributeValue::string(*description);
        AttributeList children;
        for (const std::string& child : node.children) {
            // A child path without a node is dropped, and slot 5 stays unset when no child is
            // left.
            auto it = path_to_id_.find(child);
            if (it != path_to_id_.end()) children.push_back(AttributeValue::entity_ref(it->second));
        }
        if (!children.empty()) attrs[5] = AttributeValue::list(std::move(children));
        // Indexing comes before the entity is made, since the next line moves the type away. Ids
        // within one type end up in ascending order.
        type_index_[type].push_back(id);
        entities_.push_back(std::make_shared<const DecodedEntity>(id, std::move(type), std::move(attrs)));
        // This records the node's own mesh only; index_geometry later also sets the flag for
        // classed nodes whose parts below carry one.
        has_mesh_.push_back(meshes[i] != nullptr);
        // Presence alone counts here: a class that extract_ifc_type cannot read still marks the
        // node as an element.
        classed_.push_back(classes[i] != nullptr);
    }
    // Needs both flag lists complete, since it walks from the classed nodes and updates the mesh
    // flags.
    index_geometry();
}

// Valid ids run from 1 to the node count: with 3 nodes, ids 0 and 4 give null and id 3 gives the
// node at index 2.
const ComposedNode* IfcxModel::node(EntityId id) const {
    if (id.value == 0 || id.value > id_to_node_.size()) return nullptr;
    return id_to_node_[id.value - 1];
}

SharedEntity IfcxModel::get(EntityId id) const {
    if (id.value == 0 || id.value > entities_.size()) return nullptr;
    return entities_[id.value - 1];
}

// The pointer leads into the index itself and is null for a type no entity has.
const std::vector<EntityId>* IfcxModel::type_list(const IfcType& type) const {
    auto it = type_index_.find(type);
    return it == type_index_.end() ? nullptr : &it->second;
}

std::vector<SharedEntity> IfcxModel::entities_by_type(const IfcType& type) const {
    std::vector<SharedEntity> out;
    if (const auto* ids = type_list(type))
        for (EntityId id : *ids)
            if (auto e = get(id)) out.push_back(std::move(e));
    return out;
}

uint64_t IfcxModel::count_by_type(const IfcType& type) const {
    const auto* ids = type_list(type);
    return ids ? ids->size() : 0;
}

std::vector<IfcType> IfcxModel::entity_types() const {
    std::vector<IfcType> types;
    types.reserve(type_index_.size());
    for (const auto& entry : type_index_) types.push_back(entry.first);
    return types;
}

std::vector<EntityId> IfcxModel::ids_by_type(const IfcType& type) const {
    const auto* ids = type_list(type);
    return ids ? *ids : std::vector<EntityId>{};
}

std::vector<EntityId> IfcxModel::all_ids() const {
    std::vector<EntityId> ids;
    ids.reserve(entities_.size());
    for (std::size_t i = 0; i < entities_.size(); ++i) ids.emplace_back(static_cast<uint32_t>(i + 1));
    return ids;
}

std::optional<SpatialNode> IfcxModel::build_spatial_tree() const {
    const auto& nodes = nodes_.nodes();
    const ComposedNode* root = nullptr;
    // The first project in node order becomes the root. The entity index is the node's offset in
    // the vector, as both lists run in step.
    for (const auto& n : nodes)
        if (entities_[&n - nodes.data()]->ifc_type() == TypeCode::IfcProject) {
            root = &n;
            break;
        }
    // Without a project, the first parentless node that has children serves as root; if there is
    // none either, the model has no tree.
    if (!root)
        for (const auto& n : nodes)
            if (!n.parent && !n.children.empty()) {
                root = &n;
                break;
            }
    if (!root) return std::nullopt;

    // The unchecked lookups rely on build_entities having given each composed node an id and an
    // entity. A node without a name shows its path instead.
    auto make_node = [&](const ComposedNode& node) {
        SpatialNode out;
        out.id = path_to_id_.at(node.path);
        const IfcType& type = get(out.id)->ifc_type();
        out.name = name(out.id).value_or(node.path);
        out.entity_type = std::string(type.name());
        out.node_type = ostrel_model::node_type_for(type);
        out.has_geometry = has_mesh_[out.id.value - 1];
        return out;
    };
    // Depth-first with an explicit stack, so that a chain of any depth comes back whole. A path
    // already on the current branch is left out of it, which cuts cycles of children.
    struct Frame {
        SpatialNode* out;
        const ComposedNode* node;
        std::size_t next = 0;
    };
    // With 10 nodes this allows 8 * 10 + 1024 = 1104 tree nodes below the root. Once it is spent,
    // the loop only unwinds and the tree comes back cut short.
    std::size_t budget = kTreeNodesPerNode * nodes.size() + 1024;
    std::unordered_set<const ComposedNode*> on_branch{root};
    SpatialNode tree = make_node(*root);
    std::vector<Frame> branch{{&tree, root}};
    while (!branch.empty()) {
        Frame& frame = branch.back();
        if (frame.next == frame.node->children.size()) {
            // Leaving the branch frees the node to appear again under another parent.
            on_branch.erase(frame.node);
            branch.pop_back();
            continue;
        }
        const ComposedNode* child = nodes_.find(frame.node->children[frame.next++]);
        if (!child || on_branch.count(child) || budget == 0) continue;
        --budget;
        frame.out->children.push_back(make_node(*child));
        on_branch.insert(child);
        // The pointer to the new child stays good because its parent's list grows again only after
        // this frame is popped. The push comes last because it may move the frames and leave the
        // frame reference dangling.
        branch.push_back(Frame{&frame.out->children.back(), child});
    }
    return tree;
}

std::vector<ostrel_model::StoreyInfo> IfcxModel::storeys() const {
    return tree_ ? ostrel_model::collect_storeys(*tree_) : std::vector<ostrel_model::StoreyInfo>{};
}

std::vector<EntityId> IfcxModel::elements_in_storey(EntityId storey_id) const {
    if (!tree_) return {};
    const SpatialNode* n = tree_->find(storey_id);
    return n ? n->element_ids() : std::vector<EntityId>{};
}

// Climbs the parent links rather than the tree, so it also answers for nodes the tree left out.
// The element itself is not tested: a storey gets the storey above it, if there is one.
std::optional<EntityId> IfcxModel::containing_storey(EntityId element_id) const {
    const ComposedNode* n = node(element_id);
    if (!n || !n->parent) return std::nullopt;
    std::unordered_set<std::string> visited;
    std::optional<std::string> current = n->parent;
    // The insert fails on a path already seen: if a and b are each other's parent, starting at a
    // visits b, then a, and stops at b.
    while (current && visited.insert(*current).second) {
        const ComposedNode* c = nodes_.find(*current);
        if (!c) return std::nullopt;
        EntityId id = path_to_id_.at(c->path);
        if (get(id)->ifc_type() == TypeCode::IfcBuildingStorey) return id;
        current = c->parent;
    }
    return std::nullopt;  // no storey above, or a cycle of parent links
}

// Matches case-insensitively against the name first, then the type name. An empty query returns
// all ids.
std::vector<EntityId> IfcxModel::search(std::string_view query) const {
    std::string q = ostrel_model::unicode::to_lower(query);
    std::vector<EntityId> out;
    const auto& nodes = nodes_.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EntityId id(static_cast<uint32_t>(i + 1));
        if (auto name = this->name(id)) {
            if (q.empty() || ostrel_model::unicode::to_lower(*name).find(q) != std::string::npos) {
                out.push_back(id);
                // Skips the type test, so an entity matching by both name and type is listed once.
                continue;
            }
        }
        std::string type_text = ostrel_model::unicode::to_lower(entities_[i]->ifc_type().name());
        if (q.empty() || type_text.find(q) != std::string::npos) out.push_back(id);
    }
    return out;
}

std::vector<EntityId> IfcxModel::elements_by_type(const IfcType& type) const {
    const auto* ids = type_list(type);
    return ids ? *ids : std::vector<EntityId>{};
}

std::vector<ostrel_model::PropertySet> IfcxModel::property_sets(EntityId id) const {
    std::vector<ostrel_model::PropertySet> out;
    const ComposedNode* n = node(id);
    if (!n) return out;
    // The keys are views of the attribute names, not copies, so those names must outlive this map.
    std::unordered_map<std::string_view, std::size_t> set_positions;
    nodes_.for_each_attribute(*n, [&](std::string_view name, const JsonValue& value) {
        if (name.starts_with("usd::") || name == "bsi::ifc::class" || name == "bsi::ifc::material") return;
        // The last separator splits set from property: "bsi::ifc::prop::Name" becomes "Name" in
        // set "bsi::ifc::prop", while a plain "Height" goes to set "Properties".
        std::size_t split = name.rfind("::");
        std::string_view set_name = split == std::string_view::npos ? "Properties" : name.substr(0, split);
        std::string_view prop_name = split == std::string_view::npos ? name : name.substr(split + 2);
        // Stores the position the set will take if it is new. Positions stay right when the output
        // vector grows, where pointers would not.
        auto [it, inserted] = set_positions.emplace(set_name, out.size());
        if (inserted) out.push_back(ostrel_model::PropertySet{std::string(set_name), {}});
        out[it->second].properties.push_back(ostrel_model::Property{std::string(prop_name), json_to_string(value), std::nullopt});
    });
    return out;
}

std::optional<std::string> IfcxModel::global_id(EntityId id) const {
    const ComposedNode* n = node(id);
    return n ? std::optional<std::string>(n->path) : std::nullopt;
}

// Returns what build_entities stored, so the type name may appear here for a node that has no
// Name.
std::optional<std::string> IfcxModel::name(EntityId id) const {
    SharedEntity e = get(id);
    if (!e) return std::nullopt;
    auto text = e->attribute(2)->as_string();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string> IfcxModel::description(EntityId id) const {
    SharedEntity e = get(id);
    if (!e) return std::nullopt;
    auto text = e->attribute(3)->as_string();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace ostrel_parser::ifcx
