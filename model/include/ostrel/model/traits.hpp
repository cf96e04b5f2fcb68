#pragma once
// The interfaces through which every reader exposes a model, and the records they return.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/model/result.hpp"
#include "ostrel/model/source_geometry.hpp"
#include "ostrel/model/types.hpp"

namespace ostrel_model {

enum class NodeType : uint8_t { Project, Site, Building, Storey, Space, Element, Facility, FacilityPart };
std::string_view node_type_text(NodeType t);
// The role of an entity of this type in the spatial tree (Element for every type not listed).
NodeType node_type_for(const IfcType& type);

struct SpatialNode {
    EntityId id;
    NodeType node_type = NodeType::Element;
    std::string name;
    std::string entity_type;
    std::optional<float> elevation;
    bool has_geometry = false;
    std::vector<SpatialNode> children;

    // Copying and destruction walk the subtree with an explicit stack, so that a tree of any
    // depth cannot exhaust the call stack.
    SpatialNode() = default;
    SpatialNode(const SpatialNode& other);
    SpatialNode(SpatialNode&&) noexcept = default;
    SpatialNode& operator=(const SpatialNode& other);
    SpatialNode& operator=(SpatialNode&&) noexcept = default;
    ~SpatialNode();

    // Element nodes of the subtree (this node included), depth-first pre-order.
    std::vector<EntityId> element_ids() const;
    uint64_t element_count() const;
    // First node in pre-order whose id matches, this node included.
    const SpatialNode* find(EntityId target) const;
};

struct StoreyInfo {
    EntityId id;
    std::string name;
    float elevation = 0.0f;
    uint64_t element_count = 0;
};

// One StoreyInfo per Storey node of the tree in pre-order, then sorted by elevation (stably; a
// NaN elevation sorts last).
std::vector<StoreyInfo> collect_storeys(const SpatialNode& root);

struct Property {
    std::string name;
    std::string value;
    std::optional<std::string> unit;
};

struct PropertySet {
    std::string name;
    std::vector<Property> properties;
};

enum class QuantityType : uint8_t { Length, Area, Volume, Count, Weight, Time };
std::string_view quantity_type_text(QuantityType t);

struct Quantity {
    std::string name;
    double value = 0.0;
    QuantityType quantity_type = QuantityType::Length;
    std::string unit;
};

struct LightDistributionPlane {
    double main_angle = 0.0;
    std::vector<double> secondary_angles;
    std::vector<double> intensities;
};

struct GoniometricData {
    std::string name;
    double color_temperature = 0.0;
    double luminous_flux = 0.0;
    std::string emission_source;
    std::string distribution_type;
    std::vector<LightDistributionPlane> planes;
};

struct ModelMetadata {
    std::string schema_version;
    std::optional<std::string> originating_system;
    std::optional<std::string> preprocessor_version;
    std::optional<std::string> file_name;
    std::optional<std::string> file_description;
    std::optional<std::string> author;
    std::optional<std::string> organization;
    std::optional<std::string> timestamp;
    // IFCX only: the ids of the composed documents from weakest to strongest layer, and the
    // import URIs that were kept as references rather than followed.
    std::vector<std::string> layers;
    std::vector<std::string> imports;
};

class EntityResolver {
public:
    virtual ~EntityResolver() = default;
    virtual SharedEntity get(EntityId id) const = 0;
    virtual SharedEntity resolve_ref(const AttributeValue& value) const;
    virtual std::vector<SharedEntity> resolve_ref_list(const AttributeValue& value) const;
    virtual std::vector<SharedEntity> entities_by_type(const IfcType& type) const = 0;
    virtual std::vector<SharedEntity> find_by_type_name(std::string_view name) const;
    virtual uint64_t count_by_type(const IfcType& type) const = 0;
    virtual std::vector<EntityId> all_ids() const = 0;
    virtual uint64_t entity_count() const;
    virtual std::optional<std::string_view> raw_bytes(EntityId id) const = 0;
    // Like get, for bulk readers (geometry) that must not grow the entity cache; a reader
    // without a cache simply answers get.
    virtual SharedEntity peek(EntityId id) const { return get(id); }
    // Every distinct type among the model's entities, once each, in no particular order.
    virtual std::vector<IfcType> entity_types() const;
    // The ids of the entities of one type, in the reader's order, without decoding them.
    virtual std::vector<EntityId> ids_by_type(const IfcType& type) const;
};

class SpatialQuery {
public:
    virtual ~SpatialQuery() = default;
    virtual const SpatialNode* spatial_tree() const = 0;
    virtual std::vector<StoreyInfo> storeys() const = 0;
    virtual std::vector<EntityId> elements_in_storey(EntityId storey_id) const = 0;
    virtual std::optional<EntityId> containing_storey(EntityId element_id) const = 0;
    virtual std::vector<EntityId> search(std::string_view query) const = 0;
    virtual std::vector<EntityId> elements_by_type(const IfcType& type) const = 0;
    virtual std::vector<EntityId> all_elements() const;
    virtual uint64_t element_count() const;
};

class PropertyReader {
public:
    virtual ~PropertyReader() = default;
    virtual std::vector<PropertySet> property_sets(EntityId id) const = 0;
    virtual std::vector<Quantity> quantities(EntityId id) const = 0;
    virtual std::optional<Property> get_property(EntityId id, std::string_view name) const;
    virtual std::optional<Quantity> get_quantity(EntityId id, std::string_view name) const;
    virtual std::optional<std::string> global_id(EntityId id) const = 0;
    virtual std::optional<std::string> name(EntityId id) const = 0;
    virtual std::optional<std::string> description(EntityId id) const = 0;
    virtual std::optional<std::string> object_type(EntityId id) const;
    virtual std::optional<std::string> tag(EntityId id) const = 0;
    virtual std::vector<GoniometricData> goniometric_sources(EntityId id) const;
};

class IfcModel {
public:
    virtual ~IfcModel() = default;
    virtual const EntityResolver& resolver() const = 0;
    virtual const PropertyReader& properties() const = 0;
    virtual const SpatialQuery& spatial() const = 0;
    virtual double unit_scale() const = 0;
    virtual const ModelMetadata& metadata() const = 0;
    // Ready-made geometry, for models that carry their shapes as meshes (null: none).
    virtual const GeometrySource* geometry_source() const { return nullptr; }
};

using SharedModel = std::shared_ptr<const IfcModel>;

class IfcParser {
public:
    virtual ~IfcParser() = default;
    virtual Result<SharedModel, ParseError> parse(std::string_view content) const = 0;
};

}  // namespace ostrel_model
