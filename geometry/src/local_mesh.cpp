/*
 * Joins, transforms and repairs an indexed triangle mesh held in double precision. The methods
 * keep normals either absent or parallel to the positions, and triangles as triples of vertex
 * indices.
 */
#include "ostrel/geometry/local_mesh.hpp"

#include <cmath>

namespace ostrel_geometry {

// Normals survive only if both sides have them or this mesh was empty; otherwise they are cleared,
// as a partial list would no longer match the positions.
void LocalMesh::append(const LocalMesh& other) {
    if (other.positions.empty()) return;
    const bool keep_normals = (positions.empty() || has_normals()) && other.has_normals();
    // Taken before the insert: with 4 vertices present, index 0 of the other mesh becomes 4.
    const uint32_t base = static_cast<uint32_t>(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    if (keep_normals) normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    else normals.clear();
    indices.reserve(indices.size() + other.indices.size());
    for (uint32_t i : other.indices) indices.push_back(i + base);
}

void LocalMesh::transform(const Matrix4& matrix) {
    for (Vec3& p : positions) p = matrix.transform_point(p);
    Matrix4 inverse;
    const Matrix4 normal_matrix = matrix.inverse(inverse) ? inverse.transposed() : matrix.transposed();
    for (Vec3& n : normals) {
        Vec3 t = normal_matrix.transform_direction(n);
        const double len = t.length();
        n = (len > 0.0 && std::isfinite(len)) ? t * (1.0 / len) : Vec3{0, 0, 1};
    }
    // A mirroring matrix turns the winding round, so two corners are swapped to keep the triangles
    // facing outwards as before.
    if (matrix.determinant3() < 0.0)
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) std::swap(indices[t + 1], indices[t + 2]);
}

void LocalMesh::compute_normals() {
    const std::size_t n = positions.size();
    normals.assign(n, Vec3{});
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= n || b >= n || c >= n) continue;
        // Left unnormalised so that larger triangles weigh more in the sum at a vertex.
        const Vec3 face = (positions[b] - positions[a]).cross(positions[c] - positions[a]);  // twice the area
        normals[a] = normals[a] + face;
        normals[b] = normals[b] + face;
        normals[c] = normals[c] + face;
    }
    for (Vec3& v : normals) {
        const double len = v.length();
        // Vertices without a usable triangle get the z axis, so the result has unit length.
        v = (len > 0.0 && std::isfinite(len)) ? v * (1.0 / len) : Vec3{0, 0, 1};
    }
}

bool LocalMesh::finite() const {
    for (const Vec3& p : positions)
        if (!p.finite()) return false;
    for (const Vec3& n : normals)
        if (!n.finite()) return false;
    return true;
}

// Compacts in place, which works because kept does not overtake t. An incomplete triple at the end
// is dropped too.
void LocalMesh::drop_out_of_range_triangles() {
    const std::size_t n = positions.size();
    std::size_t kept = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (indices[t] >= n || indices[t + 1] >= n || indices[t + 2] >= n) continue;
        indices[kept++] = indices[t];
        indices[kept++] = indices[t + 1];
        indices[kept++] = indices[t + 2];
    }
    indices.resize(kept);
}

}  // namespace ostrel_geometry
