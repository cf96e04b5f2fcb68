#pragma once
// Sends each item of a shape representation to the processor of its type and expands mapped
// items. A mapped representation is built once per settings and shared by every instance: its
// items keep their own meshes and each instance only adds a transform, however deep the maps
// nest, so the work is bounded by the input and not by its expansion.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ostrel/geometry/curves.hpp"
#include "ostrel/geometry/diagnostics.hpp"
#include "ostrel/geometry/local_mesh.hpp"
#include "ostrel/geometry/settings.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry {

// What a processor may use while it builds one item.
class GeometryRouter;

struct ItemContext {
    const ostrel_model::EntityResolver& resolver;
    const GeometrySettings& settings;
    double unit_scale;   // metres per file length unit
    double angle_scale;  // radians per plane angle unit
    DiagnosticSink& diagnostics;
    const ostrel_model::DecodedEntity& item;
    const GeometryRouter* router = nullptr;

    // The settings' tolerance in file units.
    Tessellation tessellation() const { return Tessellation::from(settings, unit_scale); }
    // A curve reader for this item, bounded by the triangle budget.
    CurveReader curves() const;
    // Whether an output of this many triangles is allowed; processors whose output grows as a
    // product of their inputs ask before they build.
    bool within_budget(uint64_t triangles) const { return triangles <= settings.triangle_budget; }
    // Records a fallback or degenerate case of this item (the item still yields its mesh).
    void note(std::string reason) const;
    // Another item built by its own processor in this item's frame (the operands of a boolean
    // result), or null with the reason in the diagnostics.
    std::shared_ptr<const LocalMesh> operand(const ostrel_model::DecodedEntity& other) const;
};

class GeometryProcessor {
public:
    virtual ~GeometryProcessor() = default;
    // The item's geometry in its own frame and in file length units. Normals may be left empty.
    virtual Result<LocalMesh> process(const ostrel_model::DecodedEntity& item, const ItemContext& context) const = 0;
    // The IFC type names handled (compared without regard to letter case).
    virtual std::vector<std::string_view> type_names() const = 0;
};

inline uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// A representation's geometry: item meshes and mapped representations, each with a transform
// into the representation's frame (file units).
struct RepresentationGeometry {
    struct Part {
        std::shared_ptr<const LocalMesh> mesh;                 // an item's own geometry, or
        std::shared_ptr<const RepresentationGeometry> mapped;  // a mapped representation
        Matrix4 transform;                                     // identity for items
        ostrel_model::EntityId item;                           // the item (or the IfcMappedItem)
    };
    std::vector<Part> parts;
    uint64_t triangles = 0;  // once expanded (saturating)
    // Entries of the items inside, the product left unset; one per item and reason.
    std::vector<Diagnostic> diagnostics;
};

class GeometryRouter {
public:
    // The default processors; plane angles are read as radians times angle_scale.
    static GeometryRouter with_default_processors_and_unit_scale(double unit_scale, double angle_scale = 1.0);

    void register_processor(std::shared_ptr<const GeometryProcessor> processor);
    const GeometryProcessor* processor_for(const ostrel_model::IfcType& type) const;
    double unit_scale() const { return unit_scale_; }
    double angle_scale() const { return angle_scale_; }

    // The geometry of one shape representation of a product. Diagnostics go to the sink, which
    // names the product. Not thread-safe: callers serialise all use of one router.
    RepresentationGeometry build(const ostrel_model::DecodedEntity& representation, const ostrel_model::EntityResolver& resolver,
                                 const GeometrySettings& settings, DiagnosticSink& sink) const;

    struct CacheStats {
        uint64_t hits = 0, misses = 0;
    };
    CacheStats cache_stats() const { return stats_; }

    // One item through its processor, normals made and checked; null with the reason in the sink.
    std::shared_ptr<const LocalMesh> build_item(const ostrel_model::DecodedEntity& item, const ostrel_model::EntityResolver& resolver,
                                                const GeometrySettings& settings, DiagnosticSink& sink) const;

private:
    struct Frame;
    void use_settings(const GeometrySettings& settings) const;

    std::vector<std::shared_ptr<const GeometryProcessor>> by_code_;  // recognised types, by code
    std::unordered_map<std::string, std::shared_ptr<const GeometryProcessor>> by_name_;  // upper-case names
    // Mapped representations built under cache_settings_; cleared when the settings change.
    mutable std::unordered_map<ostrel_model::EntityId, std::shared_ptr<const RepresentationGeometry>, ostrel_model::EntityIdHash> cache_;
    mutable std::optional<GeometrySettings> cache_settings_;
    mutable CacheStats stats_;
    double unit_scale_ = 1.0;
    double angle_scale_ = 1.0;
};

}  // namespace ostrel_geometry
