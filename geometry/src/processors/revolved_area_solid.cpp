#include "ostrel/geometry/processors/revolved_area_solid.hpp"

#include <cmath>

#include "attributes.hpp"
#include "ostrel/geometry/processors/extruded_area_solid.hpp"
#include "ostrel/geometry/transform.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;
using namespace detail;

namespace {

Result<std::vector<Point2>> extract_profile(const DecodedEntity& profile, const EntityResolver& resolver) {
    std::vector<Point2> points;
    switch (profile.ifc_type().code()) {
        case TypeCode::IfcRectangleProfileDef: {
            double hx = number_at(profile, 3).value_or(1.0) / 2, hy = number_at(profile, 4).value_or(1.0) / 2;
            return std::vector<Point2>{{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        }
        case TypeCode::IfcCircleProfileDef:
            return Profile2D::circle(number_at(profile, 3).value_or(1.0)).outer;
        case TypeCode::IfcArbitraryClosedProfileDef: {
            auto curve = required_ref(profile, 2, "Missing OuterCurve", resolver);
            if (!curve) return make_err(std::move(curve).error());
            if (curve.value()->ifc_type() != TypeCode::IfcPolyline)
                return make_err(Error::unsupported(curve.value()->ifc_type().debug_name()));
            const auto* items = list_at(*curve.value(), 0);
            if (!items) return make_err(Error::missing("Missing Points", 0));
            for (const auto& item : *items)
                if (auto p = point_of(item, resolver)) points.push_back({p->x, p->y});
            return points;
        }
        default:
            return make_err(Error::unsupported(profile.ifc_type().debug_name()));
    }
}

}  // namespace

Result<Mesh> RevolvedAreaSolidProcessor::process(const DecodedEntity& entity, const EntityResolver& resolver, double) const {
    auto area = required_ref(entity, 0, "Missing SweptArea", resolver);
    if (!area) return make_err(std::move(area).error());
    auto axis = entity.attribute_count() >= 3 ? required_ref(entity, 2, "Missing Axis", resolver)
                                              : Result<SharedEntity>(make_err(Error::missing("Missing Axis", 2)));
    if (!axis) return make_err(std::move(axis).error());
    auto angle_value = required_number(entity, 3, "Angle");
    if (!angle_value) return make_err(std::move(angle_value).error());
    const double angle = angle_value.value() * angle_scale_;

    auto points = extract_profile(*area.value(), resolver);
    if (!points) return make_err(std::move(points).error());
    Mesh mesh;
    if (points.value().empty()) return mesh;

    const DecodedEntity& axis_entity = *axis.value();
    auto location = required_ref(axis_entity, 0, "Missing Location", resolver);
    if (!location) return make_err(std::move(location).error());
    if (!list_at(*location.value(), 0)) return make_err(Error::missing("Missing coordinates", 0));
    const Vec3 origin = coordinates(*location.value()->attribute(0));
    Vec3 d{0, 1, 0};
    if (auto dir_id = axis_entity.ref_at(1))
        if (SharedEntity dir = resolver.peek(*dir_id); dir && list_at(*dir, 0)) {
            Vec3 v = read_triple(*dir->attribute(0), {0, 1, 0});
            double len = v.length();
            if (len > 0.0 && std::isfinite(len)) d = v * (1.0 / len);
        }

    const bool full = !(std::fabs(angle) < 6.2517693806436885);
    // The small allowance keeps an angle such as 90 degrees, which a DEGREE factor of
    // 0.0174532925199433 makes a hair above pi/2, at its 6 segments.
    const int n = full ? 24 : std::max(4, static_cast<int>(std::ceil(std::fabs(angle) * 12.0 / M_PI - 1e-9)));
    const auto& profile = points.value();
    const std::size_t m = profile.size();
    for (int i = 0; i <= n; ++i) {
        double theta = (full && i == n) ? 0.0 : angle * i / n;
        double c = std::cos(theta), s = std::sin(theta);
        for (const Point2& p : profile) {
            // Rodrigues rotation of (x, 0, 0) about d, then moved along the axis by y.
            Vec3 v{p.x, 0, 0};
            Vec3 r = v * c + d.cross(v) * s + d * (d.dot(v) * (1 - c));
            Vec3 pos = origin + d * p.y + r;
            mesh.positions.insert(mesh.positions.end(), {static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z)});
        }
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i)
        for (uint32_t j = 0; j + 1 < m; ++j) {
            uint32_t a = i * static_cast<uint32_t>(m) + j, b = (i + 1) * static_cast<uint32_t>(m) + j;
            mesh.indices.insert(mesh.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    compute_vertex_normals(mesh);
    if (auto pos = entity.ref_at(1))
        if (auto matrix = extract_position_transform(*pos, resolver)) apply_transform(mesh, *matrix);
    return mesh;
}

}  // namespace ostrel_geometry
