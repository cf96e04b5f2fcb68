#pragma once
// Half-space operands of boolean results: IfcHalfSpaceSolid, IfcBoxedHalfSpace (its Enclosure
// only bounds the computation, so it is the plain half-space) and IfcPolygonalBoundedHalfSpace
// (the half-space within the prism of its boundary polygon, along its Position's z axis).
// A half-space is unbounded: it becomes a solid only around the operand it meets.

#include <optional>

#include "ostrel/geometry/profile.hpp"
#include "ostrel/geometry/router.hpp"
#include "solid.hpp"

namespace ostrel_geometry::booleans {

struct HalfSpace {
    Vec3 normal;    // unit, pointing into the material
    double offset;  // the material: dot(normal, p) >= offset
    // IfcPolygonalBoundedHalfSpace: the boundary in its Position's xy plane.
    std::optional<Profile2D> boundary;
    Matrix4 boundary_frame;
};

bool is_half_space(const ostrel_model::IfcType& type);

Result<HalfSpace> read_half_space(const ostrel_model::DecodedEntity& entity, const ItemContext& context);

// The half-space as a closed solid that covers everything within `around`.
ostrel_model::Result<Solid, SolidError> half_space_solid(const HalfSpace& half_space, const Bounds& around);

}  // namespace ostrel_geometry::booleans
