/*
 * Wraps the Manifold engine behind immutable solid values. A triangle mesh enters through
 * from_mesh, which welds its corners and hands positions and normals to the engine, and leaves
 * through mesh, which reads them back and repairs the normals. The operations in between make new
 * solids and share the engine's value by pointer, so copies are cheap. A failure is stored in the
 * value instead of being reported at once: later operations pass it on, and mesh finally returns
 * it as an error.
 */
#include "solid.hpp"

#include <algorithm>
#include <cmath>

#include <manifold/manifold.h>

#include "weld.hpp"

namespace ostrel_geometry::booleans {

using ostrel_model::Result;

// A solid is the engine's (lazy) value, or a failure that poisons every operation it enters.
struct Solid::Engine {
    manifold::Manifold value;
    bool failed = false;
};

namespace {

constexpr int kProperties = 6;  // x, y, z, nx, ny, nz
// The engine counts the channels past the position: the normal is its channel 0 of 3.
constexpr int kNormalChannel = 0;
constexpr int kChannelsPastPosition = kProperties - 3;

// The shared form of a failed solid: an empty engine value with the flag set. Operations must test
// the flag before they use the value, because the empty value alone looks like a valid solid
// without volume.
std::shared_ptr<const Solid::Engine> failure() { return std::make_shared<const Solid::Engine>(Solid::Engine{{}, true}); }

// Runs an engine operation; anything the engine throws becomes a failed solid.
template <class Operation>
std::shared_ptr<const Solid::Engine> guarded(Operation&& operation) {
    // The engine evaluates lazily, so a result stored here may still turn out bad later. Its
    // status is not asked for at this point, which would force the evaluation; mesh() asks for it.
    try {
        return std::make_shared<const Solid::Engine>(Solid::Engine{operation(), false});
    } catch (...) {
        return failure();
    }
}

// Zero, overflowing and NaN lengths give the zero vector, which mesh() reads as "no normal here"
// and replaces.
Vec3 unit_or_zero(const Vec3& v) {
    const double length = v.length();
    return length > 0 && std::isfinite(length) ? v * (1.0 / length) : Vec3{};
}

}  // namespace

// The first point sets both corners. The default corners (1,1,1) and (0,0,0) only mark the box as
// empty and must not enter the min and max, or they would stretch the box towards themselves.
void Bounds::add(const Vec3& p) {
    if (empty()) {
        lo = hi = p;
        return;
    }
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

// Touching boxes count as overlapping, since the comparisons include equality: x ranges 0 to 1 and
// 1 to 2 overlap. An empty box overlaps nothing.
bool Bounds::overlaps(const Bounds& o) const {
    return !empty() && !o.empty() && lo.x <= o.hi.x && o.lo.x <= hi.x && lo.y <= o.hi.y && o.lo.y <= hi.y &&
           lo.z <= o.hi.z && o.lo.z <= hi.z;
}

Bounds bounds_of(const LocalMesh& mesh) {
    Bounds b;
    for (const Vec3& p : mesh.positions) b.add(p);
    return b;
}

Result<Solid, SolidError> Solid::from_mesh(const LocalMesh& mesh) {
    // An empty mesh, or one whose points all coincide, gets the tolerance 0; weld then leaves
    // closed false and the mesh is refused as NotClosed.
    const WeldedMesh welded = weld(mesh, weld_tolerance(mesh));
    if (!welded.closed) return ostrel_model::make_err(SolidError::NotClosed);
    try {
        manifold::MeshGL64 input;
        input.numProp = kProperties;
        input.vertProperties.reserve(mesh.positions.size() * kProperties);
        for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
            // Merged corners take the position of the vertex they merge into.
            const Vec3& p = mesh.positions[welded.canonical[v]];
            // Each corner keeps its own normal even when its position is merged, so a cube's
            // corner can carry three normals at one point. Without normals the zero vector is
            // stored, and mesh() later derives one from the triangles.
            const Vec3 n = mesh.has_normals() ? mesh.normals[v] : Vec3{};
            input.vertProperties.insert(input.vertProperties.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
            // The vertices stay separate in the property table; these pairs tell the engine which
            // of them are one point of the surface. Without them a flat-shaded mesh would look
            // open along its edges.
            if (welded.canonical[v] != v) {
                input.mergeFromVert.push_back(v);
                input.mergeToVert.push_back(welded.canonical[v]);
            }
        }
        input.triVerts.assign(welded.triangles.begin(), welded.triangles.end());
        manifold::Manifold solid(input);
        const auto status = solid.Status();
        // The engine applies its own test after the weld's. Its refusal is reported as the same
        // NotClosed, so a caller handles both in one way.
        if (status == manifold::Manifold::Error::NotManifold) return ostrel_model::make_err(SolidError::NotClosed);
        if (status != manifold::Manifold::Error::NoError) return ostrel_model::make_err(SolidError::Engine);
        return Solid(std::make_shared<const Engine>(Engine{std::move(solid), false}));
    } catch (...) {
        return ostrel_model::make_err(SolidError::Engine);
    }
}

Solid Solid::combined(const Solid& other, Operation operation) const {
    if (engine_->failed || other.engine_->failed) return Solid(failure());
    const manifold::OpType op = operation == Operation::Union        ? manifold::OpType::Add
                                : operation == Operation::Difference ? manifold::OpType::Subtract
                                                                     : manifold::OpType::Intersect;
    return Solid(guarded([&] { return engine_->value.Boolean(other.engine_->value, op); }));
}

Solid Solid::without(const std::vector<Solid>& cutters) const {
    if (engine_->failed) return *this;
    if (cutters.empty()) return *this;
    // A single failed cutter fails the whole result; leaving it out would return a solid with too
    // little removed.
    for (const Solid& cutter : cutters)
        if (cutter.engine_->failed) return Solid(failure());
    return Solid(guarded([&] {
        // The order matters: a batch subtraction takes the first operand and removes the others
        // from it, so this solid has to come first.
        std::vector<manifold::Manifold> operands{engine_->value};
        for (const Solid& cutter : cutters) operands.push_back(cutter.engine_->value);
        return manifold::Manifold::BatchBoolean(operands, manifold::OpType::Subtract);
    }));
}

Solid Solid::trimmed(const Vec3& normal, double offset) const {
    if (engine_->failed) return *this;
    return Solid(guarded([&] { return engine_->value.TrimByPlane({normal.x, normal.y, normal.z}, offset); }));
}

Solid Solid::translated(const Vec3& offset) const {
    if (engine_->failed) return *this;
    return Solid(guarded([&] { return engine_->value.Translate({offset.x, offset.y, offset.z}); }));
}

Solid Solid::transformed(const Matrix4& m) const {
    if (engine_->failed) return *this;
    // The engine's 3x4 matrix is column-major, as ours.
    manifold::mat3x4 matrix;
    // Only the upper three rows are copied. The bottom row of the 4x4 matrix is dropped, so it
    // must be 0, 0, 0, 1 for the result to be the same transform.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row) matrix[column][row] = m.at(row, column);
    return Solid(guarded([&] { return engine_->value.Transform(matrix); }));
}

Solid Solid::pushed_past(const std::vector<Plane>& planes, double distance) const {
    if (engine_->failed || planes.empty()) return *this;
    return Solid(guarded([&] {
        return engine_->value.Warp([&](manifold::vec3& v) {
            const Vec3 p{v.x, v.y, v.z};
            Vec3 moved = p;
            for (const Plane& plane : planes) {
                // The height is measured from the original point p, not from the moved one, so the
                // order of the planes does not change which of them apply.
                const double above = plane.normal.dot(p) - plane.offset;
                // With distance 0.01, a vertex at height -0.004 moves by 0.014 and ends at 0.01;
                // one already at 0.01 moves by 0. The shifts add up, so a vertex on two
                // perpendicular planes clears both, while a plane listed twice would push it
                // twice.
                if (std::abs(above) <= distance) moved = moved + plane.normal * (distance - above);
            }
            v = {moved.x, moved.y, moved.z};
        });
    }));
}

Bounds Solid::bounds() const {
    Bounds out;
    // A failed solid gives the same empty bounds as one without volume; only mesh() tells the two
    // apart.
    if (engine_->failed) return out;
    try {
        const manifold::Box box = engine_->value.BoundingBox();
        if (engine_->value.IsEmpty()) return out;
        out.add({box.min.x, box.min.y, box.min.z});
        out.add({box.max.x, box.max.y, box.max.z});
    } catch (...) {
    }
    return out;
}

Result<LocalMesh, SolidError> Solid::mesh() const {
    if (engine_->failed) return ostrel_model::make_err(SolidError::Engine);
    manifold::MeshGL64 result;
    try {
        // This is where pending operations are evaluated, so an error from an earlier step can
        // first show up here.
        if (engine_->value.Status() != manifold::Manifold::Error::NoError) return ostrel_model::make_err(SolidError::Engine);
        // With the normal channels named, the engine turns them with every transform and flips
        // them on faces a difference takes from the cutter.
        result = engine_->value.GetMeshGL64(engine_->value.NumProp() >= kChannelsPastPosition ? kNormalChannel : -1);
    } catch (...) {
        return ostrel_model::make_err(SolidError::Engine);
    }
    // The number of values per vertex can differ from the six passed in, so offsets below use the
    // stride the engine reports.
    const std::size_t stride = result.numProp;
    if (stride < 3) return ostrel_model::make_err(SolidError::Engine);
    const std::size_t vertices = result.vertProperties.size() / stride;
    LocalMesh out;
    out.positions.reserve(vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
        const double* p = &result.vertProperties[v * stride];
        out.positions.push_back({p[0], p[1], p[2]});
    }
    out.indices.reserve(result.triVerts.size());
    for (uint64_t index : result.triVerts) {
        if (index >= vertices) return ostrel_model::make_err(SolidError::Engine);
        out.indices.push_back(static_cast<uint32_t>(index));
    }

    // Carried normals are interpolated along new edges (made unit again); faces the engine made
    // itself (plane cuts) carry none and get theirs from their triangles. A carried normal that
    // disagrees with its triangles is turned round.
    std::vector<Vec3> around(vertices);
    for (std::size_t t = 0; t + 2 < out.indices.size(); t += 3) {
        const Vec3& a = out.positions[out.indices[t]];
        // The cross product is left at its full length, twice the triangle's area, so larger
        // triangles weigh more in the sum at a vertex.
        const Vec3 face = (out.positions[out.indices[t + 1]] - a).cross(out.positions[out.indices[t + 2]] - a);
        for (std::size_t k = 0; k < 3; ++k) around[out.indices[t + k]] = around[out.indices[t + k]] + face;
    }
    out.normals.reserve(vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
        Vec3 carried = stride >= kProperties ? unit_or_zero({result.vertProperties[v * stride + 3], result.vertProperties[v * stride + 4],
                                                              result.vertProperties[v * stride + 5]})
                                             : Vec3{};
        if (carried.dot(around[v]) < 0) carried = carried * -1.0;
        if (carried.length() == 0) carried = unit_or_zero(around[v]);
        // A vertex with no carried normal and only triangles of zero area, or none, still gets a
        // unit normal, so the normals stay parallel to the positions.
        if (carried.length() == 0) carried = {0, 0, 1};
        out.normals.push_back(carried);
    }
    return out;
}

}  // namespace ostrel_geometry::booleans
