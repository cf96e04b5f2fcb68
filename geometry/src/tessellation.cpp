/*
 * Works out how many straight segments stand in for an arc so that the chords stay within a
 * tolerance, between limits set per full circle. The constructor puts those limits in order, which
 * arc_segments relies on when it clamps. The cylinder's grid lines around the axis come from this
 * count.
 */
#include <algorithm>
#include <cmath>

#include "ostrel/geometry/settings.hpp"

namespace ostrel_geometry {

Tessellation::Tessellation(double tolerance_in_units, int min_segments, int max_segments)
    : tolerance_(tolerance_in_units),
      min_segments_(std::clamp(min_segments, 3, 1 << 16)),
      max_segments_(std::clamp(max_segments, std::clamp(min_segments, 3, 1 << 16), 1 << 16)) {}

Tessellation Tessellation::from(const GeometrySettings& settings, double unit_scale) {
    const double tolerance = (unit_scale > 0 && std::isfinite(unit_scale)) ? settings.tolerance / unit_scale : settings.tolerance;
    return Tessellation(tolerance, settings.min_segments, settings.max_segments);
}

int Tessellation::arc_segments(double radius, double angle) const {
    const double share = std::min(std::fabs(angle) / (2 * M_PI), 1.0);
    if (!(share > 0)) return 1;
    // The limits scale with the share of the circle: a minimum of 8 means 2 for a quarter. The
    // 1e-9 stops rounding noise from adding a segment.
    const double floor = std::ceil(min_segments_ * share - 1e-9);
    const double ceiling = std::ceil(max_segments_ * share - 1e-9);
    double wanted = ceiling;
    radius = std::fabs(radius);
    // A chord spanning the angle step a has the sagitta r (1 - cos(a / 2)).
    if (std::isfinite(radius) && tolerance_ > 0 && std::isfinite(tolerance_)) {
        if (tolerance_ >= radius) {
            wanted = 1;
        } else {
            // With radius 1 and tolerance 0.01 the step is 2 acos(0.99) = 0.283, so a full circle
            // wants ceil(22.2) = 23 segments.
            const double step = 2 * std::acos(1 - tolerance_ / radius);
            if (step > 0) wanted = std::ceil(std::fabs(angle) / step - 1e-9);
        }
    }
    return static_cast<int>(std::max(1.0, std::clamp(wanted, floor, ceiling)));
}

int Tessellation::circle_segments(double radius) const { return arc_segments(radius, 2 * M_PI); }

}  // namespace ostrel_geometry
