#pragma once
// The double-precision mesh that processors return: one representation item in its own frame and
// in file length units. Only the element pipeline places it, scales it to metres, subtracts the
// geometry origin and narrows it to the 32-bit Mesh.

#include <cstdint>
#include <vector>

#include "ostrel/geometry/mesh.hpp"

namespace ostrel_geometry {

struct LocalMesh {
    std::vector<Vec3> positions;
    // Empty, or one unit normal per position. Items without normals get area-weighted vertex
    // normals from the element pipeline.
    std::vector<Vec3> normals;
    std::vector<uint32_t> indices;  // three per triangle, counter-clockwise seen from outside

    std::size_t vertex_count() const { return positions.size(); }
    std::size_t triangle_count() const { return indices.size() / 3; }
    bool empty() const { return positions.empty(); }
    bool has_normals() const { return !positions.empty() && normals.size() == positions.size(); }

    // Index of the new vertex.
    uint32_t add_point(const Vec3& position) {
        positions.push_back(position);
        return static_cast<uint32_t>(positions.size() - 1);
    }
    uint32_t add_vertex(const Vec3& position, const Vec3& normal) {
        normals.push_back(normal);
        return add_point(position);
    }
    void add_triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }

    // Appends other; normals are kept only when both sides have them.
    void append(const LocalMesh& other);
    // Positions and normals in place; a mirroring matrix also reverses every triangle, so that
    // the winding stays counter-clockwise seen from outside.
    void transform(const Matrix4& matrix);
    // Area-weighted vertex normals from the triangles ((0, 0, 1) where undefined).
    void compute_normals();
    // Whether every position and normal is a finite number.
    bool finite() const;
    // Drops triangles that refer to a vertex that does not exist.
    void drop_out_of_range_triangles();
};

}  // namespace ostrel_geometry
