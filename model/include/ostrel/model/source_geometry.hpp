#pragma once
// Geometry that a model carries ready-made, as polygon meshes and curves placed in the world,
// rather than as representation items to be built (IFCX documents with USD prims).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/model/types.hpp"

namespace ostrel_model {

struct SourceGeometry {
    enum class Kind : uint8_t { Mesh, Curves };
    Kind kind = Kind::Mesh;
    EntityId node;  // the node that carries it
    // From the node's frame to the world, column-major: row r, column c at index 4c + r.
    std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<double> points;                // x, y, z of each point, in the model's length unit
    std::vector<int64_t> face_vertex_counts;   // empty: every face is a triangle
    std::vector<int64_t> face_vertex_indices;  // meshes: point indices of the faces, face after face
    std::vector<int64_t> curve_vertex_counts;  // curves: points of each curve
    // Why the geometry could not be read (missing or wrongly typed data); empty when it could.
    std::string problem;
};

class GeometrySource {
public:
    virtual ~GeometrySource() = default;
    // The entities that element_geometry answers for with something, in id order.
    virtual std::vector<EntityId> elements_with_geometry() const = 0;
    // The meshes and curves that make up the element, in world coordinates once transformed;
    // empty when the entity is no element or has no geometry.
    virtual std::vector<SourceGeometry> element_geometry(EntityId element) const = 0;
};

}  // namespace ostrel_model
