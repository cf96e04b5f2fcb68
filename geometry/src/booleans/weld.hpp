#pragma once
// Our processors emit one vertex per face corner (flat normals), so a solid's faces do not share
// vertices. The boolean engine needs a closed manifold: here corners within a tolerance become one
// vertex, triangles that collapse are dropped, and the result tells whether every edge is used
// exactly twice, once in each direction.

#include <cstdint>
#include <vector>

#include "ostrel/geometry/local_mesh.hpp"

namespace ostrel_geometry::booleans {

struct WeldedMesh {
    std::vector<uint32_t> canonical;  // per vertex: the vertex it is merged into (itself when first)
    std::vector<uint32_t> triangles;  // the triangles with three distinct welded corners (original indices)
    bool closed = false;
};

// Corners closer than this share a vertex: a millionth of the mesh's size, so that the weld
// follows the model's unit and scale.
double weld_tolerance(const LocalMesh& mesh);

WeldedMesh weld(const LocalMesh& mesh, double tolerance);

}  // namespace ostrel_geometry::booleans
