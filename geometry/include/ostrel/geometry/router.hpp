#pragma once
// Sends each item of a shape representation to the processor of its type, expands mapped items
// (with a cache of the mapped geometry), converts to metres and merges.

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ostrel/geometry/mesh.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry {

class GeometryProcessor {
public:
    virtual ~GeometryProcessor() = default;
    // The item's mesh in file length units.
    virtual Result<Mesh> process(const ostrel_model::DecodedEntity& entity, const ostrel_model::EntityResolver& resolver,
                                 double unit_scale) const = 0;
    virtual std::vector<ostrel_model::IfcType> supported_types() const = 0;
};

// Mapped representations nested deeper than this are not expanded.
inline constexpr std::size_t kMaxMappingDepth = 64;

class GeometryRouter {
public:
    // The five default processors; plane angles are read as radians times angle_scale.
    static GeometryRouter with_default_processors_and_unit_scale(double unit_scale, double angle_scale = 1.0);

    void register_processor(std::shared_ptr<const GeometryProcessor> processor);
    double unit_scale() const { return unit_scale_; }

    // The representation's mesh in metres, or nullopt when no item produced a vertex.
    Result<std::optional<Mesh>> process_shape_representation(const ostrel_model::DecodedEntity& representation,
                                                             const ostrel_model::EntityResolver& resolver) const;
    std::optional<ostrel_model::EntityId> extract_mapping_source_id(const ostrel_model::DecodedEntity& mapped_item,
                                                                    const ostrel_model::EntityResolver& resolver) const;
    void cache_mapped_item(ostrel_model::EntityId key, std::shared_ptr<const Mesh> mesh) const;

    struct CacheStats {
        uint64_t hits = 0, misses = 0;
    };
    CacheStats cache_stats() const { return stats_; }

private:
    Result<std::optional<Mesh>> process_representation(const ostrel_model::DecodedEntity& representation,
                                                       const ostrel_model::EntityResolver& resolver) const;
    std::optional<Mesh> process_mapped_item(const ostrel_model::DecodedEntity& item,
                                            const ostrel_model::EntityResolver& resolver) const;

    std::unordered_map<ostrel_model::IfcType, std::shared_ptr<const GeometryProcessor>, ostrel_model::IfcTypeHash> processors_;
    // Not thread-safe: callers serialise all use of one router.
    mutable std::unordered_map<ostrel_model::EntityId, std::shared_ptr<const Mesh>, ostrel_model::EntityIdHash> cache_;
    mutable std::vector<uint32_t> expanding_;  // mapped representations on the current path
    mutable CacheStats stats_;
    double unit_scale_ = 1.0;
};

}  // namespace ostrel_geometry
