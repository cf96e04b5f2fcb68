/*
 * Provides 4x4 matrix arithmetic on column vectors and the mesh operations built on it. The
 * matrices compute in double precision while Mesh stores flat float arrays, three values to a
 * vertex, so results are narrowed only when written back. apply_transform ties the two halves
 * together: it moves positions with the matrix, normals with the inverse transpose, and corrects
 * the winding after a mirroring.
 */
#include "ostrel/geometry/mesh.hpp"

namespace ostrel_geometry {

// The axes and the origin are the columns, stored one after another: m[0] to m[2] hold x and m[12]
// to m[14] the origin. The axes are taken as given, neither normalised nor checked for right
// angles.
Matrix4 Matrix4::from_axes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& origin) {
    Matrix4 r;
    r.m = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, origin.x, origin.y, origin.z, 1};
    return r;
}

Matrix4 Matrix4::translation(const Vec3& t) { return from_axes({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t); }

// The product applies o first and this matrix second, so the order of the factors matters.
Matrix4 Matrix4::operator*(const Matrix4& o) const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

Vec3 Matrix4::transform_point(const Vec3& p) const {
    double x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
    double y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
    double z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
    double w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    // Divides by w for projective matrices; for an affine one w is 1. With w = 0 the coordinates
    // are returned undivided.
    if (w != 0.0) return {x / w, y / w, z / w};
    return {x, y, z};
}

// Leaves out the translation and does not normalise, so a scaling matrix changes the length of the
// result.
Vec3 Matrix4::transform_direction(const Vec3& d) const {
    return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z, at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
            at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
}

// Determinant of the upper left 3x3 part. A negative value means that the matrix mirrors: scaling
// x by -1 gives -1.
double Matrix4::determinant3() const {
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) - at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

bool Matrix4::inverse(Matrix4& out) const {
    // Cofactor expansion of the full 4x4 matrix.
    const auto& a = m;
    // Collects the transposed cofactors apart from the output, so out may be this same matrix.
    std::array<double, 16> inv{};
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses the cofactors already computed, expanding along the entries a[0] to a[3].
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero counts as singular, and out is then left untouched. A nearly singular
    // matrix passes and gives very large entries.
    if (det == 0.0) return false;
    for (std::size_t i = 0; i < 16; ++i) out.m[i] = inv[i] / det;
    return true;
}

Matrix4 Matrix4::transposed() const {
    Matrix4 r;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) r.at(row, c) = at(c, row);
    return r;
}

// Scales the offset and leaves the axes alone: with s = 0.001 an offset of 2500 becomes 2.5 while
// directions stay the same.
void Matrix4::scale_translation(double s) {
    at(0, 3) *= s;
    at(1, 3) *= s;
    at(2, 3) *= s;
}

// Adds three floats to both arrays so that they stay parallel. The new vertex has the index
// positions.size() / 3 from before the call.
void Mesh::add_vertex(const Vec3& p, const Vec3& n) {
    positions.insert(positions.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    normals.insert(normals.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
}

void Mesh::merge(const Mesh& other) {
    if (other.positions.empty()) return;
    // Counted in vertices, not floats: 12 stored floats make 4 vertices, so index 0 of the other
    // mesh becomes 4.
    const uint32_t base = static_cast<uint32_t>(positions.size() / 3);
    positions.reserve(positions.size() + other.positions.size());
    normals.reserve(normals.size() + other.normals.size());
    indices.reserve(indices.size() + other.indices.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    for (uint32_t i : other.indices) indices.push_back(i + base);
}

void apply_transform(Mesh& mesh, const Matrix4& matrix) {
    for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
        Vec3 p = matrix.transform_point({mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
        mesh.positions[i] = static_cast<float>(p.x);
        mesh.positions[i + 1] = static_cast<float>(p.y);
        mesh.positions[i + 2] = static_cast<float>(p.z);
    }
    Matrix4 inverse;
    // Normals need the inverse transpose to stay perpendicular under uneven scaling. Scaling x by
    // 2 takes the normal (1, 1, 0) to (0.5, 1, 0), which is still at right angles to the stretched
    // direction (2, -1, 0). A singular matrix has no inverse, so its plain transpose stands in.
    Matrix4 normal_matrix = matrix.inverse(inverse) ? inverse.transposed() : matrix.transposed();
    for (std::size_t i = 0; i + 2 < mesh.normals.size(); i += 3) {
        Vec3 n = normal_matrix.transform_direction({mesh.normals[i], mesh.normals[i + 1], mesh.normals[i + 2]});
        double len = n.length();
        // A normal of zero or non-finite length is stored as it came out, whereas
        // LocalMesh::transform replaces it with the z axis.
        if (len > 0.0 && std::isfinite(len)) n = n * (1.0 / len);
        mesh.normals[i] = static_cast<float>(n.x);
        mesh.normals[i + 1] = static_cast<float>(n.y);
        mesh.normals[i + 2] = static_cast<float>(n.z);
    }
    // Mirroring reverses the winding; swapping two corners makes it agree with the normals again.
    if (matrix.determinant3() < 0.0)
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
}

}  // namespace ostrel_geometry
