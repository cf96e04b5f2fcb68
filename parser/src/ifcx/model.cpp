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

// Descent stops at this depth, and a tree stops growing past this many nodes per composed node
// (a node listed by many parents is built under each of them).
constexpr std::size_t kMaxTreeDepth = 512;
constexpr std::size_t kTreeNodesPerNode = 8;

std::optional<std::string> string_attribute(const ComposedNode& node, std::string_view name) {
    const JsonValue* v = node.attribute(name);
    if (v && v->is_string()) return v->string();
    return std::nullopt;
}

}  // namespace

IfcType extract_ifc_type(const ComposedNode& node) {
    const JsonValue* cls = node.attribute("bsi::ifc::class");
    if (!cls || !cls->is_object()) return IfcType::unknown("");
    const JsonValue* code = cls->member("code");
    if (!code || !code->is_string()) return IfcType::unknown("");
    return IfcType::parse(code->string());
}

std::optional<std::string> node_name(const ComposedNode& node) {
    if (node.attribute("bsi::ifc::prop::Name")) return string_attribute(node, "bsi::ifc::prop::Name");
    return string_attribute(node, "bsi::ifc::prop::TypeName");
}

ostrel_model::Result<std::shared_ptr<IfcxModel>, ostrel_model::ParseError> IfcxModel::parse(std::string_view content) {
    auto document = read_ifcx_document(content);
    if (!document) return ostrel_model::make_err(ostrel_model::ParseError::invalid_format(std::move(document).error()));
    IfcxFile& file = document.value();
    auto model = std::make_shared<IfcxModel>();
    model->nodes_ = compose(file.data);

    const auto& nodes = model->nodes_.nodes();
    model->id_to_node_.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        model->path_to_id_.emplace(nodes[i].path, EntityId(static_cast<uint32_t>(i + 1)));
        model->id_to_node_.push_back(&nodes[i]);
    }
    model->entities_.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ComposedNode& node = nodes[i];
        EntityId id(static_cast<uint32_t>(i + 1));
        IfcType type = extract_ifc_type(node);
        AttributeList attrs(10);
        attrs[0] = AttributeValue::string(node.path);
        if (auto name = node_name(node)) attrs[2] = AttributeValue::string(*name);
        if (auto description = string_attribute(node, "bsi::ifc::prop::Description")) attrs[3] = AttributeValue::string(*description);
        AttributeList children;
        for (const std::string& child : node.children) {
            auto it = model->path_to_id_.find(child);
            if (it != model->path_to_id_.end()) children.push_back(AttributeValue::entity_ref(it->second));
        }
        if (!children.empty()) attrs[5] = AttributeValue::list(std::move(children));
        model->type_index_[type].push_back(id);
        model->entities_.push_back(std::make_shared<const DecodedEntity>(id, std::move(type), std::move(attrs)));
    }
    model->tree_ = model->build_spatial_tree();

    ostrel_model::ModelMetadata& md = model->metadata_;
    md.schema_version = "IFC5 (" + file.header.ifcx_version + ")";
    md.originating_system = file.header.author;
    md.file_name = file.header.id;
    md.timestamp = file.header.timestamp;
    return model;
}

const ComposedNode* IfcxModel::node(EntityId id) const {
    if (id.value == 0 || id.value > id_to_node_.size()) return nullptr;
    return id_to_node_[id.value - 1];
}

SharedEntity IfcxModel::get(EntityId id) const {
    if (id.value == 0 || id.value > entities_.size()) return nullptr;
    return entities_[id.value - 1];
}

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

std::vector<EntityId> IfcxModel::all_ids() const {
    std::vector<EntityId> ids;
    ids.reserve(entities_.size());
    for (std::size_t i = 0; i < entities_.size(); ++i) ids.emplace_back(static_cast<uint32_t>(i + 1));
    return ids;
}

std::optional<SpatialNode> IfcxModel::build_spatial_tree() const {
    const auto& nodes = nodes_.nodes();
    const ComposedNode* root = nullptr;
    for (const auto& n : nodes)
        if (entities_[&n - nodes.data()]->ifc_type() == TypeCode::IfcProject) {
            root = &n;
            break;
        }
    if (!root)
        for (const auto& n : nodes)
            if (!n.parent && !n.children.empty()) {
                root = &n;
                break;
            }
    if (!root) return std::nullopt;

    std::size_t budget = kTreeNodesPerNode * nodes.size() + 1024;
    std::unordered_set<std::string> on_branch;
    // A path already on the current branch is left out of it, which cuts cycles of children.
    auto build = [&](auto&& self, const ComposedNode& node, std::size_t depth) -> SpatialNode {
        SpatialNode out;
        out.id = path_to_id_.at(node.path);
        const IfcType& type = get(out.id)->ifc_type();
        out.name = node_name(node).value_or(node.path);
        out.entity_type = std::string(type.name());
        out.node_type = ostrel_model::node_type_for(type);
        out.has_geometry = node.attribute("usd::usdgeom::mesh") != nullptr;
        if (depth >= kMaxTreeDepth) return out;
        on_branch.insert(node.path);
        for (const std::string& child_path : node.children) {
            const ComposedNode* child = nodes_.find(child_path);
            if (!child || on_branch.count(child_path) || budget == 0) continue;
            --budget;
            out.children.push_back(self(self, *child, depth + 1));
        }
        on_branch.erase(node.path);
        return out;
    };
    return build(build, *root, 0);
}

std::vector<ostrel_model::StoreyInfo> IfcxModel::storeys() const {
    return tree_ ? ostrel_model::collect_storeys(*tree_) : std::vector<ostrel_model::StoreyInfo>{};
}

std::vector<EntityId> IfcxModel::elements_in_storey(EntityId storey_id) const {
    if (!tree_) return {};
    const SpatialNode* n = tree_->find(storey_id);
    return n ? n->element_ids() : std::vector<EntityId>{};
}

std::optional<EntityId> IfcxModel::containing_storey(EntityId element_id) const {
    const ComposedNode* n = node(element_id);
    if (!n || !n->parent) return std::nullopt;
    std::unordered_set<std::string> visited;
    std::optional<std::string> current = n->parent;
    while (current && visited.insert(*current).second) {
        const ComposedNode* c = nodes_.find(*current);
        if (!c) return std::nullopt;
        EntityId id = path_to_id_.at(c->path);
        if (get(id)->ifc_type() == TypeCode::IfcBuildingStorey) return id;
        current = c->parent;
    }
    return std::nullopt;  // no storey above, or a cycle of parent links
}

std::vector<EntityId> IfcxModel::search(std::string_view query) const {
    std::string q = ostrel_model::unicode::to_lower(query);
    std::vector<EntityId> out;
    const auto& nodes = nodes_.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EntityId id(static_cast<uint32_t>(i + 1));
        if (auto name = node_name(nodes[i])) {
            if (q.empty() || ostrel_model::unicode::to_lower(*name).find(q) != std::string::npos) {
                out.push_back(id);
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
    for (const auto& [name, value] : n->attributes) {
        if (name.rfind("usd::", 0) == 0 || name == "bsi::ifc::class" || name == "bsi::ifc::material") continue;
        std::size_t split = name.rfind("::");
        std::string set_name = split == std::string::npos ? "Properties" : name.substr(0, split);
        std::string prop_name = split == std::string::npos ? name : name.substr(split + 2);
        auto set = std::find_if(out.begin(), out.end(), [&](const auto& s) { return s.name == set_name; });
        if (set == out.end()) {
            out.push_back(ostrel_model::PropertySet{set_name, {}});
            set = out.end() - 1;
        }
        set->properties.push_back(ostrel_model::Property{prop_name, json_to_string(value), std::nullopt});
    }
    return out;
}

std::optional<std::string> IfcxModel::global_id(EntityId id) const {
    const ComposedNode* n = node(id);
    return n ? std::optional<std::string>(n->path) : std::nullopt;
}

std::optional<std::string> IfcxModel::name(EntityId id) const {
    const ComposedNode* n = node(id);
    return n ? node_name(*n) : std::nullopt;
}

std::optional<std::string> IfcxModel::description(EntityId id) const {
    const ComposedNode* n = node(id);
    return n ? string_attribute(*n, "bsi::ifc::prop::Description") : std::nullopt;
}

}  // namespace ostrel_parser::ifcx
