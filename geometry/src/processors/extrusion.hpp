#pragma once
// The right prism of an IfcExtrudedAreaSolid, for booleans that cut it along its axis.

#include <optional>

#include "../booleans/prism_cut.hpp"
#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry::processors {

// The prism of an extrusion along its profile's normal, in the item's frame; nullopt for an
// oblique extrusion and for one the processor refuses.
std::optional<booleans::Prism> right_prism(const ostrel_model::DecodedEntity& entity, const ItemContext& context);

}  // namespace ostrel_geometry::processors
