#pragma once
// Polygon triangulation by ear clipping, for profiles and B-rep faces.
//
// Input: a flat array of 2-D coordinates (x0, y0, x1, y1, ...): the outer loop first, then each
// hole, with `hole_starts` giving the point index at which each hole begins. Loops are closed
// implicitly and may come in either orientation. Output: three point indices per triangle, every
// triangle counter-clockwise. Holes are joined to the outer loop by bridges; duplicate and
// collinear points are tolerated; large polygons use a z-order index for the ear test.
// Self-intersecting input is reported as a failure with a short description.

#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/model/result.hpp"

namespace ostrel_geometry {

ostrel_model::Result<std::vector<uint32_t>, std::string> triangulate_polygon(const std::vector<double>& coords,
                                                                             const std::vector<uint32_t>& hole_starts);

}  // namespace ostrel_geometry
