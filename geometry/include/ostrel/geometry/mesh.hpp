#pragma once
// Triangle meshes, 4x4 matrices and the geometry library's error.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/model/result.hpp"
#include "ostrel/model/types.hpp"

namespace ostrel_geometry {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
    bool finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

// Column-major: element (row r, column c) at index 4c + r.
struct Matrix4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 identity() { return {}; }
    static Matrix4 from_axes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& origin);
    static Matrix4 translation(const Vec3& t);

    double& at(int row, int col) { return m[static_cast<std::size_t>(4 * col + row)]; }
    double at(int row, int col) const { return m[static_cast<std::size_t>(4 * col + row)]; }
    Matrix4 operator*(const Matrix4& o) const;
    Vec3 transform_point(const Vec3& p) const;
    Vec3 transform_direction(const Vec3& d) const;
    double determinant3() const;  // of the upper-left 3x3 block
    // Inverse, when the determinant is not zero.
    bool inverse(Matrix4& out) const;
    Matrix4 transposed() const;
    // Multiplies the translation column (rows 0-2 of column 3) by s.
    void scale_translation(double s);
};

// The public 32-bit mesh: metres, world frame. Positions are stored relative to `origin` (the
// model's geometry origin, or the element's own when it lies far from that), so that 32-bit
// floats keep millimetres anywhere on earth; the true coordinate is origin + position.
struct Mesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint32_t> indices;
    std::array<double, 3> origin{0, 0, 0};

    std::size_t vertex_count() const { return positions.size() / 3; }
    std::size_t triangle_count() const { return indices.size() / 3; }
    bool empty() const { return positions.empty(); }

    void add_vertex(const Vec3& position, const Vec3& normal);
    // Appends other, which must share this mesh's origin.
    void merge(const Mesh& other);
};

struct Error {
    enum class Kind : uint8_t { InvalidParameter, EntityNotFound, MissingAttribute, InvalidProfile, TriangulationFailed, UnsupportedType };
    Kind kind = Kind::UnsupportedType;
    std::string message;
    ostrel_model::EntityId entity;  // EntityNotFound
    std::size_t attribute = 0;      // MissingAttribute

    static Error invalid_parameter(std::string m) { return {Kind::InvalidParameter, std::move(m), {}, 0}; }
    static Error not_found(ostrel_model::EntityId id) { return {Kind::EntityNotFound, "Entity " + id.text() + " not found", id, 0}; }
    static Error missing(std::string m, std::size_t index) { return {Kind::MissingAttribute, std::move(m), {}, index}; }
    static Error invalid_profile(std::string m) { return {Kind::InvalidProfile, std::move(m), {}, 0}; }
    static Error triangulation(std::string m) { return {Kind::TriangulationFailed, std::move(m), {}, 0}; }
    static Error unsupported(std::string m) { return {Kind::UnsupportedType, std::move(m), {}, 0}; }
};

template <class T>
using Result = ostrel_model::Result<T, Error>;
using ostrel_model::make_err;

// Transforms positions and normals in place. A mirroring matrix (negative determinant) also
// reverses each triangle so that the winding stays counter-clockwise seen from the normal side.
void apply_transform(Mesh& mesh, const Matrix4& matrix);

}  // namespace ostrel_geometry
