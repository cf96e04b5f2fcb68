#pragma once
// An IFCX document as a model: numbered entities over the composed nodes, answering every
// model interface itself.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ostrel/model/traits.hpp"
#include "ostrel/parser/ifcx/composition.hpp"

namespace ostrel_parser::ifcx {

class IfcxModel final : public ostrel_model::IfcModel,
                        public ostrel_model::EntityResolver,
                        public ostrel_model::SpatialQuery,
                        public ostrel_model::PropertyReader,
                        public ostrel_model::GeometrySource {
public:
    // Column-major 4x4 matrix: row r, column c at index 4c + r.
    using Transform = std::array<double, 16>;

    static ostrel_model::Result<std::shared_ptr<IfcxModel>, ostrel_model::ParseError> parse(std::string_view content);
    // Several documents composed in the given order: a later layer overrides an earlier one node
    // by node and attribute by attribute, as a later entry does within one document. A document
    // that fails to read gives InvalidFormat with "layer <n>: " before the reader's message.
    static ostrel_model::Result<std::shared_ptr<IfcxModel>, ostrel_model::ParseError> parse_layers(
        std::span<const std::string_view> contents);
    // Documents already read, composed in the given order; their attribute values are moved out.
    // The header fields come from the last layer; every import URI of every layer is listed in
    // the metadata's imports (remove those that were followed before calling).
    static std::shared_ptr<IfcxModel> from_documents(std::vector<IfcxFile>& layers);

    // IfcModel
    const ostrel_model::EntityResolver& resolver() const override { return *this; }
    const ostrel_model::PropertyReader& properties() const override { return *this; }
    const ostrel_model::SpatialQuery& spatial() const override { return *this; }
    double unit_scale() const override { return 1.0; }
    const ostrel_model::ModelMetadata& metadata() const override { return metadata_; }
    const ostrel_model::GeometrySource* geometry_source() const override { return this; }

    // EntityResolver
    ostrel_model::SharedEntity get(ostrel_model::EntityId id) const override;
    std::vector<ostrel_model::SharedEntity> entities_by_type(const ostrel_model::IfcType& type) const override;
    uint64_t count_by_type(const ostrel_model::IfcType& type) const override;
    std::vector<ostrel_model::EntityId> all_ids() const override;
    std::optional<std::string_view> raw_bytes(ostrel_model::EntityId) const override { return std::nullopt; }
    std::vector<ostrel_model::IfcType> entity_types() const override;
    std::vector<ostrel_model::EntityId> ids_by_type(const ostrel_model::IfcType& type) const override;

    // SpatialQuery
    const ostrel_model::SpatialNode* spatial_tree() const override { return tree_ ? &*tree_ : nullptr; }
    std::vector<ostrel_model::StoreyInfo> storeys() const override;
    std::vector<ostrel_model::EntityId> elements_in_storey(ostrel_model::EntityId storey_id) const override;
    std::optional<ostrel_model::EntityId> containing_storey(ostrel_model::EntityId element_id) const override;
    std::vector<ostrel_model::EntityId> search(std::string_view query) const override;
    std::vector<ostrel_model::EntityId> elements_by_type(const ostrel_model::IfcType& type) const override;

    // PropertyReader
    std::vector<ostrel_model::PropertySet> property_sets(ostrel_model::EntityId id) const override;
    std::vector<ostrel_model::Quantity> quantities(ostrel_model::EntityId) const override { return {}; }
    std::optional<std::string> global_id(ostrel_model::EntityId id) const override;
    std::optional<std::string> name(ostrel_model::EntityId id) const override;
    std::optional<std::string> description(ostrel_model::EntityId id) const override;
    std::optional<std::string> tag(ostrel_model::EntityId) const override { return std::nullopt; }

    // GeometrySource: the USD meshes and curves of elements (nodes with an IFC class)
    std::vector<ostrel_model::EntityId> elements_with_geometry() const override;
    std::vector<ostrel_model::SourceGeometry> element_geometry(ostrel_model::EntityId element) const override;
    // A usd::xformop value ({"transform": four rows of four numbers, row-vector convention}) as a
    // matrix for column vectors; nullopt when it is not one.
    static std::optional<Transform> read_transform(const JsonValue& op);

    const ComposedNode* node(ostrel_model::EntityId id) const;

    const NodeTable& node_table() const { return nodes_; }

private:
    void build_entities();
    std::optional<ostrel_model::SpatialNode> build_spatial_tree() const;
    const std::vector<ostrel_model::EntityId>* type_list(const ostrel_model::IfcType& type) const;
    // Composes the USD attributes of every node and finds the elements with geometry.
    void index_geometry();
    // The node's child slots with those of the nodes it inherits from, its own first; a slot
    // name already taken is not taken again.
    std::vector<std::pair<std::string_view, uint32_t>> child_slots(uint32_t node) const;
    // Calls visit(node, world transform, whether every transform on the way was readable) for
    // the element and each node of its shape below it.
    void for_each_part(uint32_t element, const Transform& world,
                       const std::function<void(uint32_t, const Transform&, bool)>& visit) const;

    ostrel_model::ModelMetadata metadata_;
    std::optional<ostrel_model::SpatialNode> tree_;
    NodeTable nodes_;
    std::unordered_map<std::string, ostrel_model::EntityId> path_to_id_;
    std::vector<const ComposedNode*> id_to_node_;  // id - 1 -> node
    std::unordered_map<ostrel_model::IfcType, std::vector<ostrel_model::EntityId>, ostrel_model::IfcTypeHash> type_index_;
    std::vector<ostrel_model::SharedEntity> entities_;  // id - 1 -> entity
    std::vector<bool> has_mesh_;                         // id - 1 -> carries a mesh, or its parts do
    std::vector<bool> classed_;                          // id - 1 -> has a bsi::ifc::class
    struct UsdAttributes {                               // composed values by node index (null: none)
        std::vector<const JsonValue*> mesh, curves, transform, visibility, space_boundary;
    } usd_;
    std::vector<ostrel_model::EntityId> elements_with_geometry_;
};

// The type that a composed "bsi::ifc::class" value names (absent: Unknown with the empty text).
ostrel_model::IfcType extract_ifc_type(const JsonValue* ifc_class);
// The display name from the composed Name and TypeName values: Name, or TypeName when there is
// no Name attribute at all.
std::optional<std::string> node_name(const JsonValue* name, const JsonValue* type_name);

}  // namespace ostrel_parser::ifcx
