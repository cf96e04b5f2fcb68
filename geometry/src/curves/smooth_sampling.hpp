#pragma once
// Segment counts for smooth curve pieces (B-splines, polynomials, clothoids) by the same rule as
// circular arcs: the piece is measured once (how far its tangent turns, its tightest radius of
// curvature, how unevenly its parameter runs) and the arc rule of the tessellation turns that
// into a count within the tolerance, the segment floor and the ceiling.

#include <algorithm>
#include <cmath>

#include "ostrel/geometry/curves.hpp"
#include "ostrel/geometry/mesh.hpp"
#include "ostrel/geometry/settings.hpp"

namespace ostrel_geometry {

struct PieceShape {
    double turn = 0;        // total turning of the tangent, radians
    double min_radius = 0;  // tightest radius of curvature (infinite when straight)
    double unevenness = 1;  // fastest over slowest parameter speed, at most 4
};

// Measures a piece from `samples` + 1 evenly spaced parameters; derivatives(t, d1, d2) gives the
// first and second derivative at t.
template <class Derivatives>
PieceShape measure_piece(const Derivatives& derivatives, double a, double b, int samples) {
    PieceShape shape;
    double curvature = 0, fastest = 0, slowest = INFINITY;
    Vec3 previous;
    bool has_previous = false;
    for (int i = 0; i <= samples; ++i) {
        Vec3 d1, d2;
        derivatives(a + (b - a) * i / samples, d1, d2);
        const double speed = d1.length();
        if (!std::isfinite(speed)) continue;
        fastest = std::max(fastest, speed);
        slowest = std::min(slowest, speed);
        if (!(speed > 0)) continue;
        const Vec3 tangent = d1 * (1.0 / speed);
        const double k = d1.cross(d2).length() / (speed * speed * speed);
        if (std::isfinite(k)) curvature = std::max(curvature, k);
        if (has_previous) shape.turn += std::acos(std::clamp(previous.dot(tangent), -1.0, 1.0));
        previous = tangent;
        has_previous = true;
    }
    shape.min_radius = curvature > 0 ? 1.0 / curvature : INFINITY;
    shape.unevenness = slowest > 0 ? std::min(fastest / slowest, 4.0) : 4.0;
    return shape;
}

inline int piece_segments(const Tessellation& tessellation, const PieceShape& shape) {
    if (!(shape.turn > 1e-12)) return 1;
    const int arc = tessellation.arc_segments(std::isfinite(shape.min_radius) ? shape.min_radius : 1e300, shape.turn);
    return std::max(1, static_cast<int>(std::ceil(arc * shape.unevenness - 1e-9)));
}

// Draws a smooth piece from t0 to t1 at evenly spaced parameters, as many as its shape needs;
// point_at(t) gives the point at t. Nothing is drawn for a non-finite end.
template <class PointAt>
void sample_evenly(CurveSampler& out, const PieceShape& shape, double t0, double t1, const PointAt& point_at) {
    if (!std::isfinite(t0) || !std::isfinite(t1)) return;
    const int n = piece_segments(out.tessellation(), shape);
    for (int i = 0; i <= n; ++i)
        if (!out.push(point_at(i == n ? t1 : t0 + (t1 - t0) * i / n))) return;
}

}  // namespace ostrel_geometry
