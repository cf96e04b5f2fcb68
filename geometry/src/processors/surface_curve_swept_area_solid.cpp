// IfcSurfaceCurveSweptAreaSolid: a profile swept along a directrix that lies on ReferenceSurface,
// its x axis along the surface normal at each point, so that the profile keeps its stance towards
// the surface. Planes (the common case) and cylindrical surfaces are read; on other surfaces the
// frame is carried along the directrix and the item says so.

#include <cmath>

#include "../attributes.hpp"
#include "directrix_sweep.hpp"
#include "ostrel/geometry/transform.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

constexpr const char* kSurfaceNotRead = "reference surface not read: frame carried along the directrix";

class SurfaceCurveSweptAreaSolid final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcSurfaceCurveSweptAreaSolid"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto surface = required_ref(entity, 5, "Missing ReferenceSurface", context.resolver);
        if (!surface) return make_err(std::move(surface).error());
        const auto& type = surface.value()->ifc_type();
        const bool plane = is_type(type, "IfcPlane"), cylinder = is_type(type, "IfcCylindricalSurface");
        std::optional<Matrix4> position;
        if (plane || cylinder)
            if (auto id = surface.value()->ref_at(0)) position = resolve_axis_placement(*id, context.resolver);
        SweepReference reference;
        if (position) {
            const Vec3 origin = position->transform_point({0, 0, 0}), axis = position->transform_direction({0, 0, 1});
            reference.kind = SweepReference::Kind::Normal;
            if (plane) reference.normal_at = [axis](const Vec3&) { return axis; };
            else
                reference.normal_at = [origin, axis](const Vec3& p) {
                    const Vec3 v = p - origin;
                    return v - axis * axis.dot(v);
                };
        } else {
            context.note(kSurfaceNotRead);
        }
        return sweep_along_directrix(entity, context, reference);
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_surface_curve_swept_area_solid() {
    return std::make_shared<SurfaceCurveSweptAreaSolid>();
}

}  // namespace ostrel_geometry::processors
