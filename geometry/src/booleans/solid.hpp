#pragma once
// Closed solids and the boolean operations between them. This is the only place that talks to
// the boolean engine (Manifold): its types stay out of every header, and nothing it throws
// leaves the functions below.
//
// Solids carry their vertex normals through the operations, so flat faces stay flat-shaded and
// curved ones smooth; faces that a difference takes from the cutter are turned to face out.

#include <memory>
#include <string>
#include <vector>

#include "ostrel/geometry/local_mesh.hpp"

namespace ostrel_geometry::booleans {

enum class Operation : uint8_t { Union, Difference, Intersection };

struct Bounds {
    Vec3 lo{1, 1, 1}, hi{0, 0, 0};  // empty while lo > hi
    bool empty() const { return lo.x > hi.x; }
    void add(const Vec3& p);
    bool overlaps(const Bounds& other) const;
    Vec3 middle() const { return (lo + hi) * 0.5; }
    double diagonal() const { return empty() ? 0 : (hi - lo).length(); }
};

Bounds bounds_of(const LocalMesh& mesh);

// The plane dot(normal, p) = offset; the normal of unit length.
struct Plane {
    Vec3 normal;
    double offset = 0;
};

// Why an operand could not take part in a boolean.
enum class SolidError : uint8_t { NotClosed, Engine };

class Solid {
public:
    // The mesh welded (weld.hpp) into a closed manifold; NotClosed when it is not one.
    static ostrel_model::Result<Solid, SolidError> from_mesh(const LocalMesh& mesh);

    Solid combined(const Solid& other, Operation operation) const;
    // This solid less all the cutters at once.
    Solid without(const std::vector<Solid>& cutters) const;
    // The part on the side of the plane the normal points to: dot(normal, p) >= offset.
    Solid trimmed(const Vec3& normal, double offset) const;
    Solid translated(const Vec3& offset) const;
    // An affine transform (a mirroring one keeps the solid outside out).
    Solid transformed(const Matrix4& matrix) const;
    // Every vertex within `distance` of one of the planes moved to `distance` on the side its
    // normal points to (once per plane it lies on).
    Solid pushed_past(const std::vector<Plane>& planes, double distance) const;

    // Evaluates the operations; Engine when the engine fails (the result would be wrong or
    // empty for a reason other than geometry).
    ostrel_model::Result<LocalMesh, SolidError> mesh() const;
    Bounds bounds() const;

    struct Engine;

private:
    explicit Solid(std::shared_ptr<const Engine> engine) : engine_(std::move(engine)) {}
    std::shared_ptr<const Engine> engine_;
};

}  // namespace ostrel_geometry::booleans
