// IfcSurfaceCurve, IfcIntersectionCurve and IfcSeamCurve: the curve is its Curve3D; the curves on
// the associated surfaces describe the same points and are not needed to draw it.

#include "../attributes.hpp"
#include "curve_kinds.hpp"

namespace ostrel_geometry::curves {

Result<SharedCurve> read_surface_curve(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto curve = entity.ref_at(0);
    if (!curve) return make_err(Error::missing("Missing Curve3D", 0));
    return curves.read(*curve);
}

}  // namespace ostrel_geometry::curves
