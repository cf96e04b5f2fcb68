#pragma once
// The readers listed in surface_kinds.inc.

#include "surfaces.hpp"

namespace ostrel_geometry::surfaces {

#define SURFACE_KIND(name, reader) Result<SharedSurface> reader(const ostrel_model::DecodedEntity& entity, CurveReader& curves);
#include "surface_kinds.inc"
#undef SURFACE_KIND

}  // namespace ostrel_geometry::surfaces
