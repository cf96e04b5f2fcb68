// Geometry over a model built from the fuzzed bytes: every product through the element context
// (representations, placements, mapped items) and every shape representation of the model
// through the router directly, so that every item kind is reached. Meshes must be well formed.

#include <cmath>

#include "../python/src/geometry.hpp"
#include "fuzz_support.hpp"
#include "ostrel/parser/step_parser.hpp"

namespace {

void check_mesh(const ostrel_geometry::Mesh& mesh) {
    FUZZ_REQUIRE(mesh.positions.size() % 3 == 0);
    FUZZ_REQUIRE(mesh.normals.empty() || mesh.normals.size() == mesh.positions.size());
    FUZZ_REQUIRE(mesh.indices.size() % 3 == 0);
    for (uint32_t index : mesh.indices) FUZZ_REQUIRE(index < mesh.positions.size() / 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto model = ostrel_parser::StepParser(false, false).run(ostrel_fuzz::as_text(data, size));
    const auto& resolver = model->resolver();
    ostrel_py::GeometryContext context(*model);
    for (ostrel_model::EntityId id : resolver.all_ids()) {
        ostrel_model::SharedEntity entity = resolver.peek(id);
        if (!entity) continue;
        if (auto mesh = context.process_element(*entity, resolver)) check_mesh(*mesh);
        if (entity->ifc_type() == ostrel_model::TypeCode::IfcShapeRepresentation) {
            auto result = context.router().process_shape_representation(*entity, resolver);
            if (result && result.value()) check_mesh(*result.value());
        }
    }
    return 0;
}
