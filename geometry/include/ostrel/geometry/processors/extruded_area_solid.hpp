#pragma once

#include <vector>

#include "ostrel/geometry/profile.hpp"
#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry {

// IfcExtrudedAreaSolid: walls, slabs, columns, beams.
class ExtrudedAreaSolidProcessor final : public GeometryProcessor {
public:
    Result<Mesh> process(const ostrel_model::DecodedEntity& entity, const ostrel_model::EntityResolver& resolver,
                         double unit_scale) const override;
    std::vector<ostrel_model::IfcType> supported_types() const override {
        return {ostrel_model::TypeCode::IfcExtrudedAreaSolid};
    }
};

// The profile of a swept area (parameterised or arbitrary), in its own 2-D frame.
Result<Profile2D> read_profile(const ostrel_model::DecodedEntity& profile, const ostrel_model::EntityResolver& resolver);
// The 2-D points of an IfcPolyline or IfcIndexedPolyCurve.
Result<std::vector<Point2>> extract_polyline_points(ostrel_model::EntityId curve_id, const ostrel_model::EntityResolver& resolver);
std::optional<Vec3> extract_direction(ostrel_model::EntityId id, const ostrel_model::EntityResolver& resolver);
std::optional<Matrix4> extract_position_transform(ostrel_model::EntityId id, const ostrel_model::EntityResolver& resolver);

}  // namespace ostrel_geometry
