#pragma once

#include <vector>

#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry {

class FacetedBrepProcessor final : public GeometryProcessor {
public:
    Result<Mesh> process(const ostrel_model::DecodedEntity& entity, const ostrel_model::EntityResolver& resolver,
                         double unit_scale) const override;
    std::vector<ostrel_model::IfcType> supported_types() const override { return {ostrel_model::TypeCode::IfcFacetedBrep}; }
};

}  // namespace ostrel_geometry

namespace ostrel_geometry {

struct FaceMesh {
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    Vec3 normal;  // unit face normal
};

// One planar face: positions are the outer points then the hole points.
FaceMesh triangulate_face(const std::vector<Vec3>& outer, const std::vector<std::vector<Vec3>>& holes);

}  // namespace ostrel_geometry
