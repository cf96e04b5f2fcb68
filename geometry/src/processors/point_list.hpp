#pragma once
// The points of an IfcCartesianPointList3D (or 2D, z = 0), shared by the face set processors.

#include <vector>

#include "ostrel/geometry/mesh.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry::faces {

// Every point of the list entity, in file units. The record text is read directly when it has the
// plain form that exporters write; anything else is read through the decoded attributes, and
// both ways give the same points.
Result<std::vector<Vec3>> read_point_list(ostrel_model::EntityId list, const ostrel_model::EntityResolver& resolver);

}  // namespace ostrel_geometry::faces
