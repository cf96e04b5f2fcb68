#pragma once
// Profiles: every IFC profile definition becomes closed 2-D loops, oriented once here (outer
// counter-clockwise, holes clockwise), in file length units, with the profile's own Position
// applied. Curved edges come from the curve module.
//
// Adding a profile kind: a reader
//   Result<Profile2D> read_<kind>(const DecodedEntity&, CurveReader&)
// in a file of geometry/src/profiles/, and one line in geometry/src/profiles/profile_kinds.inc.

#include "ostrel/geometry/curves.hpp"
#include "ostrel/geometry/profile.hpp"

namespace ostrel_geometry {

// The oriented loops of a profile definition; "Profile type X" for kinds not read.
Result<Profile2D> read_profile(const ostrel_model::DecodedEntity& profile, CurveReader& curves);
Result<Profile2D> read_profile(ostrel_model::EntityId profile, CurveReader& curves);

// A closed loop of 2-D points from any curve: the repeated closing point is dropped.
Result<std::vector<Point2>> read_closed_loop(ostrel_model::EntityId curve, CurveReader& curves);

// Loop helpers for profile readers.
std::vector<Point2> circle_loop(double radius, const Tessellation& tessellation);
std::vector<Point2> ellipse_loop(double semi_x, double semi_y, const Tessellation& tessellation);
// The polygon with the corner at each point rounded by the radius given for it (0: sharp),
// arcs tangent to both edges; corners may turn either way.
std::vector<Point2> round_corners(const std::vector<Point2>& polygon, const std::vector<double>& radii,
                                  const Tessellation& tessellation);

}  // namespace ostrel_geometry
