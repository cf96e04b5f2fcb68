// IfcPolyline, and the point chain shared by every piecewise-straight curve.

#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"

namespace ostrel_geometry {

// Evaluates, inverts and draws a chain of points whose parameter is the vertex number plus the
// fraction towards the next vertex. read_polyline fills the chain, leaving out items that do not
// resolve to a point. point_at holds the ends outside the range, while sample clamps its range
// first and then walks the vertices in either direction.
Vec3 PolylineCurve::point_at(double t) const {
    if (points_.empty()) return {};
    if (!(t > 0)) return points_.front();
    const double last = static_cast<double>(points_.size() - 1);
    if (!(t < last)) return points_.back();
    const auto i = static_cast<std::size_t>(t);
    const double f = t - static_cast<double>(i);
    return points_[i] + (points_[i + 1] - points_[i]) * f;
}

double PolylineCurve::parameter_of(const Vec3& p) const {
    double best = 0, best_distance = INFINITY;
    for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
        const Vec3 d = points_[i + 1] - points_[i];
        const double len2 = d.dot(d);
        // Repeated vertices make a span of zero length, which is measured from its start instead
        // of dividing by zero.
        double u = len2 > 0 ? (p - points_[i]).dot(d) / len2 : 0;
        u = std::clamp(u, 0.0, 1.0);
        const double distance = (points_[i] + d * u - p).length();
        if (distance < best_distance) best_distance = distance, best = static_cast<double>(i) + u;
    }
    return best;
}

void PolylineCurve::sample(double t0, double t1, CurveSampler& out) const {
    if (points_.empty() || !std::isfinite(t0) || !std::isfinite(t1)) return;
    const double last = static_cast<double>(points_.size() - 1);
    t0 = std::clamp(t0, 0.0, last);
    t1 = std::clamp(t1, 0.0, last);
    if (!out.push(point_at(t0))) return;
    if (t1 >= t0) {
        // Only vertices strictly between the ends are pushed here, as point_at supplies both ends.
        // From 0.5 to 2 the chain gives the point at 0.5, vertex 1, then the point at 2.
        for (double k = std::floor(t0) + 1; k < t1; ++k)
            if (!out.push(points_[static_cast<std::size_t>(k)])) return;
    } else {
        for (double k = std::ceil(t0) - 1; k > t1; --k)
            if (!out.push(points_[static_cast<std::size_t>(k)])) return;
    }
    out.push(point_at(t1));
}

namespace curves {

using namespace detail;

Result<SharedCurve> read_polyline(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    const auto* items = list_at(entity, 0);
    if (!items) return make_err(Error::missing("Missing Points", 0));
    std::vector<Vec3> points;
    points.reserve(items->size());
    for (const auto& item : *items)
        if (auto p = point_of(item, curves.resolver())) points.push_back(*p);
    return SharedCurve(std::make_shared<PolylineCurve>(std::move(points)));
}

}  // namespace curves
}  // namespace ostrel_geometry
