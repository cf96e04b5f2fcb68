#pragma once
// 2-D profiles (closed loops) and their extrusion into closed, flat-shaded prisms.

#include <optional>
#include <vector>

#include "ostrel/geometry/local_mesh.hpp"

namespace ostrel_geometry {

struct Point2 {
    double x = 0, y = 0;
};

// Loops are closed implicitly (the first point is not repeated). Profiles read by the profiles
// module are oriented: outer counter-clockwise, holes clockwise.
struct Profile2D {
    std::vector<Point2> outer;
    std::vector<std::vector<Point2>> holes;
};

struct Triangulation {
    std::vector<Point2> points;     // outer loop, then each hole
    std::vector<std::size_t> indices;  // three per triangle, counter-clockwise
};

Result<Triangulation> triangulate(const Profile2D& profile);

// Signed area of a loop: positive when counter-clockwise.
double signed_area(const std::vector<Point2>& loop);
// The profile with its outer loop counter-clockwise and its holes clockwise.
Profile2D oriented(const Profile2D& profile);

// Extrudes the profile by depth along `direction` (a unit vector with positive z in the
// profile's frame: (0, 0, 1) gives a right prism; any other gives the oblique prism whose top is
// the profile moved by depth along it), then applies the transform. Flat normals.
Result<LocalMesh> extrude_profile(const Profile2D& profile, const std::optional<Matrix4>& transform, double depth,
                                  const Vec3& direction = {0, 0, 1});

// One cap: a vertex per triangulation point at `offset`, triangles reversed when `reversed`.
void create_cap_mesh(const Triangulation& triangulation, const Vec3& normal, LocalMesh& mesh, const Vec3& offset,
                     bool reversed);
// Side quads of one loop swept by `offset`; normals point out of the solid for an outer loop
// that runs counter-clockwise and holes that run clockwise. Zero-length edges are skipped.
void create_side_walls(const std::vector<Point2>& loop, LocalMesh& mesh, const Vec3& offset);

}  // namespace ostrel_geometry
