#pragma once
// IFC placements and transformation operators as matrices.

#include <optional>

#include "ostrel/geometry/mesh.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry {

using ostrel_model::EntityId;
using ostrel_model::EntityResolver;

// Placement chains longer than this are cut (the rest counts as the identity).
inline constexpr std::size_t kMaxPlacementDepth = 1024;

std::optional<Vec3> resolve_cartesian_point(EntityId id, const EntityResolver& resolver);
std::optional<Vec3> resolve_direction(EntityId id, const EntityResolver& resolver);
std::optional<Matrix4> resolve_axis_placement(EntityId id, const EntityResolver& resolver);
// IfcAxis2Placement3D, IfcLocalPlacement (following PlacementRelTo, cycles cut) and the
// Cartesian transformation operators.
std::optional<Matrix4> resolve_placement(EntityId id, const EntityResolver& resolver);

// The orthonormal frame of a placement: z from axis, x from ref projected off z. Zero-length or
// parallel input falls back to the default axes, so the result is always finite.
Matrix4 placement_frame(Vec3 axis, Vec3 ref, const Vec3& origin);

// Coordinates of a list attribute read as (x, y, z) with the given defaults for missing or
// non-numeric components.
Vec3 read_triple(const ostrel_model::AttributeValue& list, Vec3 defaults);

}  // namespace ostrel_geometry
