#pragma once
// Ready-made geometry (IFCX USD meshes and curves) turned into the element's world mesh.

#include <vector>

#include "ostrel/geometry/diagnostics.hpp"
#include "ostrel/geometry/element.hpp"
#include "ostrel/geometry/local_mesh.hpp"
#include "ostrel/geometry/settings.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry {

// Appends the element's meshes to `out` in metres and world coordinates, with flat normals and
// every face counter-clockwise seen from its normal side; polygons of any size are triangulated.
// A mesh that cannot be read, refers to points that do not exist or leaves the range of finite
// numbers is dropped with a diagnostic, as are curves (which have no surface). False when the
// element exceeds the triangle budget (nothing is appended then).
bool append_source_geometry(const ostrel_model::GeometrySource& source, const ostrel_model::DecodedEntity& element,
                            double unit_scale, const GeometrySettings& settings, DiagnosticSink& sink, LocalMesh& out,
                            std::vector<ItemRange>& items);

}  // namespace ostrel_geometry
