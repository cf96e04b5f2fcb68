// Geometry over a model built from the fuzzed bytes: every product through the element geometry
// (representations, placements, mapped items, origin, narrowing, openings) and every shape
// representation of the model through the router directly, so that every item kind is reached.
// Meshes must be well formed and finite, and item ranges must cover the triangles.

#include <cmath>

#include "fuzz_support.hpp"
#include "ostrel/geometry/element.hpp"
#include "ostrel/parser/step_parser.hpp"
#include "ostrel/parser/units.hpp"

namespace {

void check_mesh(const ostrel_geometry::ElementMesh& element) {
    const ostrel_geometry::Mesh& mesh = element.mesh;
    FUZZ_REQUIRE(mesh.positions.size() % 3 == 0);
    FUZZ_REQUIRE(mesh.normals.size() == mesh.positions.size());
    FUZZ_REQUIRE(mesh.indices.size() % 3 == 0);
    for (uint32_t index : mesh.indices) FUZZ_REQUIRE(index < mesh.positions.size() / 3);
    for (float v : mesh.positions) FUZZ_REQUIRE(std::isfinite(v));
    for (float v : mesh.normals) FUZZ_REQUIRE(std::isfinite(v));
    uint32_t next = 0;
    for (const auto& range : element.items) {
        FUZZ_REQUIRE(range.first_triangle == next);
        next += range.triangle_count;
    }
    FUZZ_REQUIRE(next == mesh.triangle_count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto model = ostrel_parser::StepParser(false, false).run(ostrel_fuzz::as_text(data, size));
    const auto& resolver = model->resolver();
    ostrel_geometry::ElementGeometry geometry(*model, ostrel_parser::extract_plane_angle_scale(resolver));
    ostrel_geometry::GeometrySettings settings;
    settings.triangle_budget = 200000;  // keeps each input fast; the budget path is exercised too
    // Half the inputs (by the parity of their length) cut openings: the boolean engine, opening
    // cutters and the origin probe's reuse under other settings are reached too.
    settings.openings = size % 2 == 1;
    for (ostrel_model::EntityId id : resolver.all_ids()) {
        ostrel_model::SharedEntity entity = resolver.peek(id);
        if (!entity) continue;
        ostrel_geometry::DiagnosticSink sink;
        if (auto mesh = geometry.process(*entity, settings, sink)) check_mesh(*mesh);
        if (entity->ifc_type() == ostrel_model::TypeCode::IfcShapeRepresentation)
            geometry.router().build(*entity, resolver, settings, sink);
    }
    return 0;
}
