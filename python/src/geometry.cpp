#include "geometry.hpp"

#include "ostrel/geometry/transform.hpp"
#include "ostrel/parser/units.hpp"

namespace ostrel_py {

using ostrel_geometry::Mesh;
using ostrel_model::SharedEntity;

GeometryContext::GeometryContext(const ostrel_model::IfcModel& model)
    : router_(ostrel_geometry::GeometryRouter::with_default_processors_and_unit_scale(
          model.unit_scale(), ostrel_parser::extract_plane_angle_scale(model.resolver()))) {}

namespace {

bool used_representation(const ostrel_model::DecodedEntity& rep) {
    if (rep.attribute_count() < 2) return true;
    auto id = rep.attribute(1)->as_string();
    if (!id) return true;
    return *id == "Body" || *id == "Reference" || *id == "Facetation" || *id == "MappedRepresentation";
}

}  // namespace

std::optional<Mesh> GeometryContext::process_element(const ostrel_model::DecodedEntity& entity,
                                                     const ostrel_model::EntityResolver& resolver) const {
    if (entity.attribute_count() < 7) return std::nullopt;
    auto shape_id = entity.ref_at(6);
    if (!shape_id) return std::nullopt;
    SharedEntity shape = resolver.peek(*shape_id);
    if (!shape || shape->attribute_count() < 3) return std::nullopt;
    const auto* reps = shape->attribute(2)->as_list();
    if (!reps) return std::nullopt;
    Mesh mesh;
    for (const auto& value : *reps) {
        auto rep_id = value.as_entity_ref();
        if (!rep_id) continue;
        SharedEntity rep = resolver.peek(*rep_id);
        if (!rep || !used_representation(*rep)) continue;
        auto result = router_.process_shape_representation(*rep, resolver);
        if (!result) return std::nullopt;
        if (result.value()) mesh.merge(*result.value());
    }
    if (auto placement_id = entity.ref_at(5))
        if (auto m = ostrel_geometry::resolve_placement(*placement_id, resolver)) {
            if (router_.unit_scale() != 1.0) m->scale_translation(router_.unit_scale());
            ostrel_geometry::apply_transform(mesh, *m);
        }
    if (mesh.positions.empty()) return std::nullopt;
    ostrel_geometry::drop_out_of_range_triangles(mesh);
    if (mesh.normals.size() != mesh.positions.size()) ostrel_geometry::compute_vertex_normals(mesh);
    mesh.positions.shrink_to_fit();
    mesh.normals.shrink_to_fit();
    mesh.indices.shrink_to_fit();
    return mesh;
}

}  // namespace ostrel_py
