#pragma once
// Triangulation of a trimmed face in its surface's parameter space.
//
// The region is given by rings of points (one outer ring, hole rings). A grid of lines (from the
// surface: flat enough pieces for the tolerance) covers it; the cells lying wholly inside the
// region, clear of every ring, become two triangles each, and the band between those cells and
// the rings is triangulated with the cells' outlines as holes, then made Delaunay by edge flips
// (no long slivers across a curved surface). No point is added on a ring, so neighbouring faces
// that share a boundary keep sharing every vertex of it.

#include <cstdint>
#include <vector>

#include "ostrel/geometry/mesh.hpp"
#include "ostrel/geometry/profile.hpp"

namespace ostrel_geometry::faces {

struct Region {
    std::vector<uint32_t> outer;               // indices into the point list
    std::vector<std::vector<uint32_t>> holes;
};

struct RegionTriangles {
    std::vector<uint32_t> indices;  // counter-clockwise in the parameters
    bool coarse = false;            // the grid could not be used: triangles from the rings alone
};

// Triangulates the region. Points are in scaled parameters (lengths roughly as on the surface);
// grid corners used by the cells are appended to `points`. `max_cells` bounds the grid.
Result<RegionTriangles> triangulate_region(std::vector<Point2>& points, const Region& region, const std::vector<double>& grid_u,
                                           const std::vector<double>& grid_v, std::size_t max_cells);

// Flips the edges of a triangulation that are not in `fixed` until every triangle pair is
// Delaunay (or an iteration bound is reached). Triangles stay counter-clockwise.
void flip_to_delaunay(const std::vector<Point2>& points, std::vector<uint32_t>& triangles,
                      const std::vector<std::pair<uint32_t, uint32_t>>& fixed);

}  // namespace ostrel_geometry::faces
