/*
 * Turns a 2-D profile into an extruded triangle mesh. The extrusion first fixes the winding of the
 * loops, then triangulates each region once and uses that result for both caps, and finally raises
 * a wall on every loop edge. The wall normals rely on that winding, so orientation must come
 * first. All parts append to one mesh, each offsetting its indices by the vertex count it finds,
 * and an optional transform is applied once the mesh is complete.
 */
#include "ostrel/geometry/profile.hpp"

#include <algorithm>
#include <cmath>

#include "ostrel/geometry/triangulator.hpp"

namespace ostrel_geometry {

// Shoelace sum, positive for a counter-clockwise loop. j trails i and starts at the last point, so
// the closing edge is counted without repeating the first point: the unit square from (0,0) sums
// to 2 and gives 1. An empty loop gives 0.
double signed_area(const std::vector<Point2>& loop) {
    double sum = 0;
    for (std::size_t i = 0, j = loop.size() ? loop.size() - 1 : 0; i < loop.size(); j = i++)
        sum += loop[j].x * loop[i].y - loop[i].x * loop[j].y;
    return sum / 2;
}

std::size_t Profile2D::point_count() const {
    std::size_t n = 0;
    for (const ProfileRegion& region : regions) {
        n += region.outer.size();
        for (const auto& hole : region.holes) n += hole.size();
    }
    for (const auto& curve : curves) n += curve.size();
    return n;
}

// Outer loops end up counter-clockwise and holes clockwise, so the material lies left of every
// edge and edge x offset points away from it when the offset rises in z. Open curves keep their
// order.
Profile2D oriented(const Profile2D& profile) {
    Profile2D out = profile;
    for (ProfileRegion& region : out.regions) {
        if (signed_area(region.outer) < 0) std::reverse(region.outer.begin(), region.outer.end());
        for (auto& hole : region.holes)
            if (signed_area(hole) > 0) std::reverse(hole.begin(), hole.end());
    }
    return out;
}

Result<Triangulation> triangulate(const ProfileRegion& region) {
    std::vector<double> coords;
    std::vector<uint32_t> hole_starts;
    for (const Point2& p : region.outer) coords.insert(coords.end(), {p.x, p.y});
    for (const auto& hole : region.holes) {
        // Counted in points, not coordinates: after an outer loop of 4 points (8 numbers) the
        // first hole starts at 4.
        hole_starts.push_back(static_cast<uint32_t>(coords.size() / 2));
        for (const Point2& p : hole) coords.insert(coords.end(), {p.x, p.y});
    }
    auto result = triangulate_polygon(coords, hole_starts);
    if (!result) return make_err(Error::triangulation(result.error()));
    Triangulation t;
    t.points.reserve(coords.size() / 2);
    for (std::size_t i = 0; i + 1 < coords.size(); i += 2) t.points.push_back({coords[i], coords[i + 1]});
    t.indices.assign(result.value().begin(), result.value().end());
    return t;
}

void create_cap_mesh(const Triangulation& triangulation, const Vec3& normal, LocalMesh& mesh, const Vec3& offset, bool reversed) {
    const uint32_t base = static_cast<uint32_t>(mesh.vertex_count());
    for (const Point2& p : triangulation.points) mesh.add_vertex({p.x + offset.x, p.y + offset.y, offset.z}, normal);
    for (std::size_t t = 0; t + 2 < triangulation.indices.size(); t += 3) {
        uint32_t a = base + static_cast<uint32_t>(triangulation.indices[t]);
        uint32_t b = base + static_cast<uint32_t>(triangulation.indices[t + 1]);
        uint32_t c = base + static_cast<uint32_t>(triangulation.indices[t + 2]);
        if (reversed) mesh.indices.insert(mesh.indices.end(), {a, c, b});
        else mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
}

void create_side_walls(const std::vector<Point2>& loop, LocalMesh& mesh, const Vec3& offset, bool closed) {
    const std::size_t n = loop.size();
    // An open curve has one wall fewer than points; the min keeps the unsigned count at 0 for an
    // empty curve instead of wrapping.
    for (std::size_t k = 0; k < (closed ? n : n - std::min<std::size_t>(n, 1)); ++k) {
        const Point2& p = loop[k];
        const Point2& q = loop[(k + 1) % n];
        Vec3 edge{q.x - p.x, q.y - p.y, 0};
        if (edge.length() == 0.0) continue;
        Vec3 normal = edge.cross(offset);
        double len = normal.length();
        // An edge parallel to the offset spans no wall, and dividing by its zero length would
        // spoil the normal.
        if (!(len > 0.0) || !std::isfinite(len)) continue;
        normal = normal * (1.0 / len);
        // Walls share no vertices, so shading stays sharp at profile corners.
        const uint32_t base = static_cast<uint32_t>(mesh.vertex_count());
        mesh.add_vertex({p.x, p.y, 0}, normal);
        mesh.add_vertex({q.x, q.y, 0}, normal);
        mesh.add_vertex({q.x + offset.x, q.y + offset.y, offset.z}, normal);
        mesh.add_vertex({p.x + offset.x, p.y + offset.y, offset.z}, normal);
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

Result<LocalMesh> extrude_profile(const Profile2D& profile, const std::optional<Matrix4>& transform, double depth,
                             const Vec3& direction) {
    // Written as a negation so that a NaN depth is rejected too.
    if (!(depth > 0)) return make_err(Error::invalid_parameter("Depth must be positive"));
    const Profile2D shape = oriented(profile);
    bool usable = false;
    for (const ProfileRegion& region : shape.regions) usable |= region.outer.size() >= 3;
    for (const auto& curve : shape.curves) usable |= curve.size() >= 2;
    if (!usable) return make_err(Error::invalid_profile("Profile must have at least 3 vertices"));
    const Vec3 offset = direction * depth;
    const std::size_t points = shape.point_count();
    LocalMesh mesh;
    // Each point appears once in both caps and accounts for four wall vertices, hence six.
    mesh.positions.reserve(points * 6);
    mesh.normals.reserve(points * 6);
    mesh.indices.reserve(points * 12);
    for (const ProfileRegion& region : shape.regions) {
        if (region.outer.size() < 3) continue;
        auto triangulation = triangulate(region);
        if (!triangulation) return make_err(std::move(triangulation).error());
        create_cap_mesh(triangulation.value(), {0, 0, -1}, mesh, {0, 0, 0}, true);
        create_cap_mesh(triangulation.value(), {0, 0, 1}, mesh, offset, false);
        create_side_walls(region.outer, mesh, offset);
        for (const auto& hole : region.holes) create_side_walls(hole, mesh, offset);
    }
    for (const auto& curve : shape.curves) create_side_walls(curve, mesh, offset, false);
    if (transform) mesh.transform(*transform);
    return mesh;
}

}  // namespace ostrel_geometry
