#pragma once
// IFC placements and transformation operators as matrices.

#include <optional>

#include "ostrel/geometry/mesh.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry {

using ostrel_model::EntityId;
using ostrel_model::EntityResolver;

std::optional<Vec3> resolve_cartesian_point(EntityId id, const EntityResolver& resolver);
std::optional<Vec3> resolve_direction(EntityId id, const EntityResolver& resolver);
std::optional<Matrix4> resolve_axis_placement(EntityId id, const EntityResolver& resolver);
// An IfcAxis2Placement3D, or an IfcAxis2Placement2D as a placement in the xy plane.
std::optional<Matrix4> resolve_axis2_placement(EntityId id, const EntityResolver& resolver);
// IfcAxis2Placement3D, IfcLocalPlacement (following PlacementRelTo to any depth; a cycle is cut
// where it closes) and the Cartesian transformation operators.
std::optional<Matrix4> resolve_placement(EntityId id, const EntityResolver& resolver);

// The Position of a solid: an IfcAxis2Placement3D whose Location, Axis and RefDirection are read
// from any entity carrying a coordinate list (their own types are not checked).
std::optional<Matrix4> extract_position_transform(EntityId id, const EntityResolver& resolver);

// The orthonormal frame of a placement: z from axis, x from ref projected off z. Zero-length or
// parallel input falls back to the default axes, so the result is always finite.
Matrix4 placement_frame(Vec3 axis, Vec3 ref, const Vec3& origin);

// Coordinates of a list attribute read as (x, y, z) with the given defaults for missing or
// non-numeric components.
Vec3 read_triple(const ostrel_model::AttributeValue& list, Vec3 defaults);

}  // namespace ostrel_geometry
