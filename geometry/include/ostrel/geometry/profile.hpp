#pragma once
// 2-D profiles (areas bounded by closed loops, or open polylines) and their extrusion into
// flat-shaded prisms: closed solids from areas, open surfaces from polylines.

#include <optional>
#include <vector>

#include "ostrel/geometry/local_mesh.hpp"

namespace ostrel_geometry {

struct Point2 {
    double x = 0, y = 0;
};

// One connected area: an outer loop and the holes inside it. Loops are closed implicitly (the
// first point is not repeated). Regions read by the profiles module are oriented: outer
// counter-clockwise, holes clockwise.
struct ProfileRegion {
    std::vector<Point2> outer;
    std::vector<std::vector<Point2>> holes;
};

// A profile: its areas (one for most kinds, several for IfcCompositeProfileDef) and, for curve
// profiles (IfcArbitraryOpenProfileDef), open polylines that bound no area.
struct Profile2D {
    std::vector<ProfileRegion> regions;
    std::vector<std::vector<Point2>> curves;

    Profile2D() = default;
    // A profile of one area.
    explicit Profile2D(std::vector<Point2> outer, std::vector<std::vector<Point2>> holes = {})
        : regions{{std::move(outer), std::move(holes)}} {}

    bool empty() const { return regions.empty() && curves.empty(); }
    std::size_t point_count() const;
    // Calls f(loop) on every outer loop and its holes, region by region, then on every curve.
    template <class F>
    void for_each_loop(F&& f) {
        for (ProfileRegion& region : regions) {
            f(region.outer);
            for (auto& hole : region.holes) f(hole);
        }
        for (auto& curve : curves) f(curve);
    }
};

struct Triangulation {
    std::vector<Point2> points;     // outer loop, then each hole
    std::vector<std::size_t> indices;  // three per triangle, counter-clockwise
};

Result<Triangulation> triangulate(const ProfileRegion& region);

// Signed area of a loop: positive when counter-clockwise.
double signed_area(const std::vector<Point2>& loop);
// The profile with every outer loop counter-clockwise and every hole clockwise.
Profile2D oriented(const Profile2D& profile);

// Extrudes the profile by depth along `direction` (a unit vector with positive z in the
// profile's frame: (0, 0, 1) gives a right prism; any other gives the oblique prism whose top is
// the profile moved by depth along it), then applies the transform. Flat normals. Every area
// becomes a closed prism; an open polyline becomes an open strip of side walls.
Result<LocalMesh> extrude_profile(const Profile2D& profile, const std::optional<Matrix4>& transform, double depth,
                                  const Vec3& direction = {0, 0, 1});

// One cap: a vertex per triangulation point at `offset`, triangles reversed when `reversed`.
void create_cap_mesh(const Triangulation& triangulation, const Vec3& normal, LocalMesh& mesh, const Vec3& offset,
                     bool reversed);
// Side quads of one loop swept by `offset`; normals point out of the solid for an outer loop
// that runs counter-clockwise and holes that run clockwise. Zero-length edges are skipped. An
// open polyline (closed = false) gets no quad from its last point back to its first.
void create_side_walls(const std::vector<Point2>& loop, LocalMesh& mesh, const Vec3& offset, bool closed = true);

}  // namespace ostrel_geometry
