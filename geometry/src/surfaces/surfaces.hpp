#pragma once
// Surfaces that faces lie on: every IFC surface kind becomes a parametric Surface, evaluated and
// inverted in its own (u, v) parameters, and asked for the grid lines that keep a tessellation
// within the tolerance. The advanced-face tessellator triangulates in these parameters.
//
// Adding a surface kind: one file in geometry/src/surfaces/ defining a reader
//   Result<SharedSurface> read_<kind>(const DecodedEntity&, CurveReader&)
// and one line in geometry/src/surfaces/surface_kinds.inc.

#include <memory>
#include <vector>

#include "ostrel/geometry/curves.hpp"
#include "ostrel/geometry/profile.hpp"

namespace ostrel_geometry {

struct ParameterBox {
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;  // infinite where the surface is unbounded
};

class Surface {
public:
    virtual ~Surface() = default;
    virtual ParameterBox domain() const = 0;
    // Directions in which the surface closes on itself: parameters wrap every period (0: none).
    virtual double period_u() const { return 0; }
    virtual double period_v() const { return 0; }
    // Planes need no grid: their faces are triangulated from the boundary alone.
    virtual bool flat() const { return false; }
    virtual Vec3 point(double u, double v) const = 0;
    // The point and its partial derivatives.
    virtual Vec3 derivatives(double u, double v, Vec3& su, Vec3& sv) const = 0;
    // The parameters of the surface point nearest to p; `guess`, when given, is a parameter pair
    // near the answer (the previous point of a boundary).
    virtual Point2 parameters_of(const Vec3& p, const Point2* guess) const = 0;
    // Grid lines from a to b (both included, increasing) with pieces between them flat enough
    // for the tolerance.
    virtual std::vector<double> lines_u(double a, double b, const Tessellation& tessellation) const = 0;
    virtual std::vector<double> lines_v(double a, double b, const Tessellation& tessellation) const = 0;

    // The unit normal S_u x S_v, or (0, 0, 0) where the surface is degenerate (a pole).
    Vec3 normal(double u, double v) const;
};

using SharedSurface = std::shared_ptr<const Surface>;

// The surface of a face; "Surface type X" for kinds not read.
Result<SharedSurface> read_surface(const ostrel_model::DecodedEntity& surface, CurveReader& curves);

// The plane through origin with the given normal (unit length or not); null for a zero normal.
SharedSurface plane_through(const Vec3& origin, const Vec3& normal);

// Evenly spaced lines from a to b: n pieces.
std::vector<double> even_lines(double a, double b, int n);

}  // namespace ostrel_geometry
