#pragma once
// Cuts through right prisms along their own axis, made on their profiles: a prism less a prism
// parallel to it that passes through its whole height is the prism of the one profile less the
// other. The difference of the profiles is exact on a fine grid (the polygon clipper, Clipper2)
// and costs a small part of the solids' boolean it stands for; columns and beams cut by
// extrusions along their axis are written this way by several exporters.

#include <optional>

#include "ostrel/geometry/profile.hpp"

namespace ostrel_geometry::booleans {

// The areas of `profile` swept along z from `bottom` to `top`, placed by `frame` (a rigid
// transform) into the frame of the boolean it takes part in.
struct Prism {
    Profile2D profile;  // areas only, no open curves
    Matrix4 frame;
    double bottom = 0, top = 0;
};

// The prism less the cutter, when the cutter is a prism parallel to it that reaches at least
// from its bottom to its top (a face in the plane of a cap, or short of it by a rounding error,
// counts as through); nullopt when the cut is of any other kind. The result may have no area.
std::optional<Prism> cut_through(const Prism& prism, const Prism& cutter);

// The closed mesh of the prism (no mesh for a prism without area).
Result<LocalMesh> mesh_of(const Prism& prism);

}  // namespace ostrel_geometry::booleans
