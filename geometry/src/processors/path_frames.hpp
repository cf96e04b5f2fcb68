#pragma once
// Frames carried along a sampled path: the swept disks and the profile sweeps turn their
// cross-sections with them.

#include <cmath>

#include <vector>

#include "ostrel/geometry/mesh.hpp"

namespace ostrel_geometry::processors {

inline Vec3 unit(const Vec3& v) { return v * (1.0 / v.length()); }

// v turned about the unit axis k by the angle whose cosine and sine are given.
inline Vec3 turn(const Vec3& v, const Vec3& k, double c, double s) { return v * c + k.cross(v) * s + k * (k.dot(v) * (1 - c)); }

// A unit vector square to the unit vector t: t x r with r the x axis (the y axis when t runs
// along x), so that (u, t x u, t) is right-handed.
inline Vec3 first_u(const Vec3& t) {
    const Vec3 r = std::fabs(t.x) >= 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    return unit(t.cross(r));
}

// u moved from the segment along `from` to the one along `to` by the smallest rotation (parallel
// transport): the frame does not turn about the path.
inline Vec3 transport(const Vec3& u, const Vec3& from, const Vec3& to) {
    const Vec3 axis = from.cross(to);
    const double s = axis.length(), c = from.dot(to);
    if (!(s > 1e-12)) {
        if (c > 0) return u;
        return u * -1.0;  // a U-turn: turned half a revolution about u itself keeps u, flips t
    }
    const Vec3 w = turn(u, axis * (1.0 / s), c, s);
    return unit(w - to * to.dot(w));  // rounding only: w is already square to `to`
}

// The sampled points of a path without repeats (points closer than `merge` make no segment);
// true when the path closes (more than three points and the last back on the first, which is
// then dropped). An error for a non-finite point.
inline Result<bool> merge_path_points(const std::vector<Vec3>& sampled, double merge, std::vector<Vec3>& points) {
    for (const Vec3& p : sampled) {
        if (!p.finite()) return make_err(Error::invalid_parameter("Curve has non-finite points"));
        if (points.empty() || (p - points.back()).length() > merge) points.push_back(p);
    }
    if (points.size() > 3 && (points.back() - points.front()).length() <= merge) {
        points.pop_back();
        return true;
    }
    return false;
}

}  // namespace ostrel_geometry::processors
