#include "ostrel/geometry/router.hpp"

#include <algorithm>

#include "ostrel/geometry/processors/extruded_area_solid.hpp"
#include "ostrel/geometry/processors/faceted_brep.hpp"
#include "ostrel/geometry/processors/revolved_area_solid.hpp"
#include "ostrel/geometry/processors/swept_disk_solid.hpp"
#include "ostrel/geometry/processors/triangulated_face_set.hpp"
#include "ostrel/geometry/transform.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;

GeometryRouter GeometryRouter::with_default_processors_and_unit_scale(double unit_scale, double angle_scale) {
    GeometryRouter router;
    router.register_processor(std::make_shared<ExtrudedAreaSolidProcessor>());
    router.register_processor(std::make_shared<TriangulatedFaceSetProcessor>());
    router.register_processor(std::make_shared<FacetedBrepProcessor>());
    router.register_processor(std::make_shared<SweptDiskSolidProcessor>());
    router.register_processor(std::make_shared<RevolvedAreaSolidProcessor>(angle_scale));
    router.unit_scale_ = unit_scale;
    return router;
}

void GeometryRouter::register_processor(std::shared_ptr<const GeometryProcessor> processor) {
    for (const auto& type : processor->supported_types()) processors_[type] = processor;
}

void GeometryRouter::cache_mapped_item(EntityId key, std::shared_ptr<const Mesh> mesh) const { cache_[key] = std::move(mesh); }

std::optional<EntityId> GeometryRouter::extract_mapping_source_id(const DecodedEntity& mapped_item,
                                                                   const EntityResolver& resolver) const {
    auto map_id = mapped_item.ref_at(0);
    if (!map_id) return std::nullopt;
    SharedEntity map = resolver.peek(*map_id);
    if (!map) return std::nullopt;
    return map->ref_at(1);
}

Result<std::optional<Mesh>> GeometryRouter::process_shape_representation(const DecodedEntity& representation,
                                                                          const EntityResolver& resolver) const {
    expanding_.clear();
    return process_representation(representation, resolver);
}

Result<std::optional<Mesh>> GeometryRouter::process_representation(const DecodedEntity& representation,
                                                                    const EntityResolver& resolver) const {
    if (representation.attribute_count() < 4) return std::optional<Mesh>{};
    const auto* items = representation.attribute(3)->as_list();
    if (!items) return std::optional<Mesh>{};
    Mesh accumulated;
    for (const auto& value : *items) {
        auto id = value.as_entity_ref();
        if (!id) continue;
        SharedEntity item = resolver.peek(*id);
        if (!item) continue;
        if (item->ifc_type() == TypeCode::IfcMappedItem) {
            if (auto mesh = process_mapped_item(*item, resolver)) accumulated.merge(*mesh);
            continue;
        }
        auto it = processors_.find(item->ifc_type());
        if (it == processors_.end()) continue;  // UnsupportedType: skipped
        auto mesh = it->second->process(*item, resolver, unit_scale_);
        if (!mesh) continue;
        Mesh& m = mesh.value();
        if (unit_scale_ != 1.0) {
            const float s = static_cast<float>(unit_scale_);
            for (float& v : m.positions) v *= s;
        }
        accumulated.merge(m);
    }
    if (accumulated.positions.empty()) return std::optional<Mesh>{};
    return std::optional<Mesh>(std::move(accumulated));
}

std::optional<Mesh> GeometryRouter::process_mapped_item(const DecodedEntity& item, const EntityResolver& resolver) const {
    auto map_id = item.ref_at(0);
    if (!map_id) return std::nullopt;
    SharedEntity map = resolver.peek(*map_id);
    if (!map) return std::nullopt;
    auto key = map->ref_at(1);
    if (!key) return std::nullopt;

    Mesh mesh;
    auto cached = cache_.find(*key);
    if (cached != cache_.end()) {
        ++stats_.hits;
        mesh = *cached->second;
    } else {
        // A mapped representation that is already being expanded leads back to itself: the
        // repeated item adds nothing.
        if (expanding_.size() >= kMaxMappingDepth ||
            std::find(expanding_.begin(), expanding_.end(), key->value) != expanding_.end())
            return std::nullopt;
        SharedEntity rep = resolver.peek(*key);
        if (!rep) return std::nullopt;
        ++stats_.misses;
        expanding_.push_back(key->value);
        auto inner = process_representation(*rep, resolver);
        expanding_.pop_back();
        if (!inner || !inner.value()) return std::nullopt;
        mesh = std::move(*inner.value());
        cache_mapped_item(*key, std::make_shared<const Mesh>(mesh));
    }

    // The map's MappingOrigin places the mapped geometry; the MappingTarget operator then maps
    // it into the instance. Offsets are in file units, the mesh already in metres.
    std::optional<Matrix4> transform;
    if (auto origin_ref = map->ref_at(0))
        if (auto origin = resolve_axis_placement(*origin_ref, resolver)) transform = origin;
    if (auto target_ref = item.ref_at(1))
        if (auto target = resolve_placement(*target_ref, resolver))
            transform = transform ? *target * *transform : *target;
    if (transform) {
        if (unit_scale_ != 1.0) transform->scale_translation(unit_scale_);
        apply_transform(mesh, *transform);
    }
    return mesh;
}

}  // namespace ostrel_geometry
