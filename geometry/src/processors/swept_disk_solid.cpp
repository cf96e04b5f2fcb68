#include "ostrel/geometry/processors/swept_disk_solid.hpp"

#include <cmath>

#include "attributes.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;
using namespace detail;

namespace {

constexpr int kRing = 12;

Result<std::vector<Vec3>> path_points(const DecodedEntity& curve, const EntityResolver& resolver) {
    std::vector<Vec3> points;
    if (curve.ifc_type() == TypeCode::IfcPolyline) {
        const auto* items = list_at(curve, 0);
        if (!items) return make_err(Error::missing("Missing Points", 0));
        for (const auto& item : *items)
            if (auto p = point_of(item, resolver)) points.push_back(*p);
        return points;
    }
    if (curve.ifc_type() == TypeCode::IfcIndexedPolyCurve) {
        auto list = required_ref(curve, 0, "Missing Points", resolver);
        if (!list) return make_err(std::move(list).error());
        const auto* coords = list_at(*list.value(), 0);
        if (!coords) return make_err(Error::missing("Missing CoordList", 0));
        for (const auto& c : *coords)
            if (c.as_list()) points.push_back(coordinates(c));
        return points;
    }
    return make_err(Error::unsupported("Curve type " + curve.ifc_type().debug_name()));
}

struct Frame {
    Vec3 u, v;
};

// The ring frame of a tangent, or nullopt for a zero tangent.
std::optional<Frame> frame_of(Vec3 t) {
    double len = t.length();
    if (!(len > 0.0) || !std::isfinite(len)) return std::nullopt;
    t = t * (1.0 / len);
    Vec3 r = std::fabs(t.x) >= 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    Vec3 u = t.cross(r);
    u = u * (1.0 / u.length());
    Vec3 v = t.cross(u);
    v = v * (1.0 / v.length());
    return Frame{u, v};
}

}  // namespace

Result<Mesh> SweptDiskSolidProcessor::process(const DecodedEntity& entity, const EntityResolver& resolver, double) const {
    auto directrix = required_ref(entity, 0, "Missing Directrix", resolver);
    if (!directrix) return make_err(std::move(directrix).error());
    auto radius = required_number(entity, 1, "Radius");
    if (!radius) return make_err(std::move(radius).error());
    auto path = path_points(*directrix.value(), resolver);
    if (!path) return make_err(std::move(path).error());
    const auto& p = path.value();
    const std::size_t count = p.size();
    Mesh mesh;
    if (count < 2) return mesh;

    std::vector<std::optional<Frame>> frames(count);
    for (std::size_t i = 0; i < count; ++i) {
        Vec3 t = i == 0 ? p[1] - p[0] : i == count - 1 ? p[count - 1] - p[count - 2] : (p[i + 1] - p[i - 1]) * 0.5;
        frames[i] = frame_of(t);
    }
    // A point with a zero tangent takes its neighbour's frame; a path without any direction
    // falls back to the default ring plane.
    for (std::size_t i = 1; i < count; ++i)
        if (!frames[i]) frames[i] = frames[i - 1];
    for (std::size_t i = count - 1; i-- > 0;)
        if (!frames[i]) frames[i] = frames[i + 1];
    const double r = radius.value();
    for (std::size_t i = 0; i < count; ++i) {
        Frame f = frames[i].value_or(Frame{{0, 1, 0}, {-1, 0, 0}});
        for (int k = 0; k < kRing; ++k) {
            double phi = k * 2.0 * M_PI / kRing;
            Vec3 pos = p[i] + f.u * (r * std::cos(phi)) + f.v * (r * std::sin(phi));
            mesh.positions.insert(mesh.positions.end(), {static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z)});
        }
    }
    for (uint32_t i = 0; i + 1 < count; ++i)
        for (uint32_t k = 0; k < kRing; ++k) {
            uint32_t a = kRing * i, b = kRing * (i + 1), k1 = (k + 1) % kRing;
            mesh.indices.insert(mesh.indices.end(), {a + k, b + k, b + k1, a + k, b + k1, a + k1});
        }
    const uint32_t c = static_cast<uint32_t>(kRing * count);
    for (const Vec3& end : {p.front(), p.back()})
        mesh.positions.insert(mesh.positions.end(), {static_cast<float>(end.x), static_cast<float>(end.y), static_cast<float>(end.z)});
    const uint32_t e = static_cast<uint32_t>(kRing * (count - 1));
    for (uint32_t k = 0; k < kRing; ++k) mesh.indices.insert(mesh.indices.end(), {c, (k + 1) % kRing, k});
    for (uint32_t k = 0; k < kRing; ++k) mesh.indices.insert(mesh.indices.end(), {c + 1, e + k, e + (k + 1) % kRing});
    compute_vertex_normals(mesh);
    return mesh;
}

}  // namespace ostrel_geometry
