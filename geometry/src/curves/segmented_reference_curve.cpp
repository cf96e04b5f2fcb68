// IfcSegmentedReferenceCurve (IFC4X3, the cant of an alignment): its BaseCurve (an
// IfcGradientCurve) lifted by the deviating elevation of the segments. Each IfcCurveSegment's
// Placement stands at its distance along the base curve (Location x) with the deviation in
// Location z; the deviation runs linearly from one segment's placement to the next and stays
// after the last one (EndPoint is not read). The segments' rotation (the cant's roll, in Axis)
// and their parent curves describe the track's cross fall, not the reference line: the point is
// the base curve's, lifted, as IfcOpenShell draws it too. The parameter is the base curve's.

#include <algorithm>
#include <cmath>

#include "curve_kinds.hpp"
#include "ostrel/geometry/transform.hpp"
#include "segmented_curve.hpp"

namespace ostrel_geometry {
namespace {

struct Deviation {
    double distance = 0;
    double elevation = 0;
};

class SegmentedReferenceCurve final : public Curve {
public:
    SegmentedReferenceCurve(SharedCurve base, std::vector<Deviation> knots) : base_(std::move(base)), knots_(std::move(knots)) {
        level_ = std::all_of(knots_.begin(), knots_.end(), [](const Deviation& d) { return d.elevation == 0; });
    }
    double start() const override { return base_->start(); }
    double end() const override { return base_->end(); }
    Vec3 point_at(double u) const override { return base_->point_at(u) + Vec3{0, 0, elevation(u)}; }
    Vec3 tangent_at(double u) const override { return level_ ? base_->tangent_at(u) : Curve::tangent_at(u); }
    double parameter_at_length(double u, double s) const override { return base_->parameter_at_length(u, s); }
    double parameter_of(const Vec3& p) const override { return base_->parameter_of(p - Vec3{0, 0, elevation(base_->parameter_of(p))}); }
    void sample(double u0, double u1, CurveSampler& out) const override {
        if (level_) return base_->sample(u0, u1, out);
        // Piece by piece between the knots, where the deviation runs linearly: within a piece
        // the points are lifted by how far along it they lie in plan.
        std::vector<double> cuts{u0};
        for (const Deviation& knot : knots_)
            if (knot.distance > std::min(u0, u1) && knot.distance < std::max(u0, u1)) cuts.push_back(knot.distance);
        cuts.push_back(u1);
        if (u1 < u0) std::sort(cuts.begin() + 1, cuts.end() - 1, std::greater<>());
        else std::sort(cuts.begin() + 1, cuts.end() - 1);
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            CurveSampler piece(out.tessellation(), out.budget());
            base_->sample(cuts[k], cuts[k + 1], piece);
            const auto& points = piece.points();
            std::vector<double> run(points.size(), 0.0);
            for (std::size_t i = 1; i < points.size(); ++i)
                run[i] = run[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
            const double h0 = elevation(cuts[k]), h1 = elevation(cuts[k + 1]);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double w = run.back() > 0 ? run[i] / run.back() : 0.0;
                if (!out.push(points[i] + Vec3{0, 0, h0 + (h1 - h0) * w})) return;
            }
        }
    }

private:
    double elevation(double u) const {
        if (knots_.empty() || !(u > knots_.front().distance)) return knots_.empty() ? 0 : knots_.front().elevation;
        const auto next = std::upper_bound(knots_.begin(), knots_.end(), u, [](double v, const Deviation& d) { return v < d.distance; });
        if (next == knots_.end()) return knots_.back().elevation;
        const Deviation& a = *(next - 1);
        const Deviation& b = *next;
        return a.elevation + (b.elevation - a.elevation) * (u - a.distance) / (b.distance - a.distance);
    }

    SharedCurve base_;
    std::vector<Deviation> knots_;
    bool level_ = true;
};

// The deviation at a placement: its Location's distance along (x) and elevation (z).
std::optional<Deviation> deviation_at(ostrel_model::EntityId placement, const ostrel_model::EntityResolver& resolver) {
    const auto matrix = resolve_axis2_placement(placement, resolver);
    if (!matrix) return std::nullopt;
    const Vec3 location = matrix->transform_point({0, 0, 0});
    if (!location.finite()) return std::nullopt;
    return Deviation{location.x, location.z};
}

}  // namespace

namespace curves {

Result<SharedCurve> read_segmented_reference_curve(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto read = read_segments_on_base(entity, curves);
    if (!read) return make_err(std::move(read).error());
    auto segments = curve_segment_entities(*read.value().segments, curves.resolver());
    if (!segments) return make_err(std::move(segments).error());
    const Curve& base = *read.value().base;
    std::vector<Deviation> knots;
    for (const ostrel_model::SharedEntity& segment : segments.value()) {
        const auto placement = segment->ref_at(1);
        auto knot = placement ? deviation_at(*placement, curves.resolver()) : std::nullopt;
        if (!knot) return make_err(Error::missing("Missing Placement", 1));
        knot->distance = base.parameter_at_length(base.start(), knot->distance);
        if (!knots.empty() && !(knot->distance > knots.back().distance))
            return make_err(Error::invalid_parameter("Cant segments must follow each other along the base curve"));
        knots.push_back(*knot);
    }
    return SharedCurve(std::make_shared<SegmentedReferenceCurve>(read.value().base, std::move(knots)));
}

}  // namespace curves
}  // namespace ostrel_geometry
