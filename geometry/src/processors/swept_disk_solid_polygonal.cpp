// IfcSweptDiskSolidPolygonal: a disk swept along a polyline whose corners are rounded by
// FilletRadius (bent reinforcement bars, pipes with bends). Each corner becomes an arc tangent to
// both of its segments; where a segment is too short for the arcs at both of its ends, each arc
// takes half of it and its radius shrinks to fit.

#include <cmath>

#include "../attributes.hpp"
#include "disk_sweep.hpp"
#include "path_frames.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

void add_fillet(const Vec3& before, const Vec3& corner, const Vec3& after, double radius, const Tessellation& tessellation,
                std::vector<Vec3>& out) {
    const Vec3 a = unit(corner - before), b = unit(after - corner);
    const double angle = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
    // A straight run needs no arc, and a U-turn has no arc tangent to both sides.
    if (!(angle > 1e-6) || !(angle < M_PI - 1e-3)) {
        out.push_back(corner);
        return;
    }
    const double half_tangent = std::tan(angle / 2);
    const double limit = std::min((corner - before).length(), (after - corner).length()) / 2;
    double setback = radius * half_tangent;
    if (setback > limit) {
        setback = limit;
        radius = setback / half_tangent;
    }
    const Vec3 start = corner - a * setback, end = corner + b * setback;
    const Vec3 centre = start + unit(b - a * a.dot(b)) * radius;
    const Vec3 u = start - centre, v = end - centre;
    const int segments = tessellation.arc_segments(radius, angle);
    const double s = std::sin(angle);
    for (int k = 0; k <= segments; ++k) {
        const double w = static_cast<double>(k) / segments;
        out.push_back(centre + (u * std::sin((1 - w) * angle) + v * std::sin(w * angle)) * (1.0 / s));
    }
}

class SweptDiskSolidPolygonal final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcSweptDiskSolidPolygonal"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto radii = read_disk_radii(entity);
        if (!radii) return make_err(std::move(radii).error());
        auto path = read_disk_path(entity, context, radii.value().outer);
        if (!path) return make_err(std::move(path).error());
        const double fillet = number_at(entity, 5).value_or(0.0);
        if (std::isfinite(fillet) && fillet > 0) {
            DiskPath& p = path.value();
            const std::size_t n = p.points.size();
            std::vector<Vec3> rounded;
            for (std::size_t i = 0; i < n; ++i) {
                if (!p.closed && (i == 0 || i + 1 == n)) rounded.push_back(p.points[i]);
                else add_fillet(p.points[(i + n - 1) % n], p.points[i], p.points[(i + 1) % n], fillet, context.tessellation(), rounded);
                if (!context.within_budget(rounded.size())) return make_err(Error::invalid_parameter(reason::kBudget));
            }
            // Arcs that each take half of a short segment meet in one point.
            const double merge = radii.value().outer * 1e-6;
            p.points.clear();
            for (const Vec3& q : rounded)
                if (p.points.empty() || (q - p.points.back()).length() > merge) p.points.push_back(q);
            if (p.closed && p.points.size() > 1 && (p.points.back() - p.points.front()).length() <= merge) p.points.pop_back();
        }
        return sweep_disk(path.value(), radii.value(), context);
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_swept_disk_solid_polygonal() {
    return std::make_shared<SweptDiskSolidPolygonal>();
}

}  // namespace ostrel_geometry::processors
