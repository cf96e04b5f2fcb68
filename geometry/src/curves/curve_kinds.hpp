#pragma once
// The readers listed in curve_kinds.inc.

#include "ostrel/geometry/curves.hpp"

namespace ostrel_geometry::curves {

#define CURVE_KIND(name, reader) Result<SharedCurve> reader(const ostrel_model::DecodedEntity& entity, CurveReader& curves);
#include "curve_kinds.inc"
#undef CURVE_KIND

}  // namespace ostrel_geometry::curves
