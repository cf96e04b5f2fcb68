// IfcBSplineCurveWithKnots and IfcRationalBSplineCurveWithKnots: parameter = the knot parameter,
// over the domain the knots give. A curve whose ends meet (periodic knots, or clamped and closed)
// wraps every period, so that an edge can start anywhere on it.

#include <cmath>

#include "../attributes.hpp"
#include "bspline_basis.hpp"
#include "curve_kinds.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "smooth_sampling.hpp"

namespace ostrel_geometry {
namespace {

using bspline::KnotVector;

// All evaluation goes through derivatives(), which expects a parameter inside the knot domain.
// point_at and tangent_at wrap theirs first, while the constructor and parameter_of stay within
// the breakpoints and skip the wrap. Span shapes are measured once at construction, so sample only
// has to scale them to the tessellation asked for.
class BSplineCurve final : public Curve {
public:
    BSplineCurve(KnotVector knots, std::vector<Vec3> points, std::vector<double> weights)
        : knots_(std::move(knots)), points_(std::move(points)), weights_(std::move(weights)) {
        breakpoints_ = knots_.breakpoints();
        // Evaluated without wrapping, so that b really is the point at hi. The tolerance grows
        // with the coordinates of a: at 5000 units from the origin, ends up to 5e-6 apart still
        // count as meeting.
        const Vec3 a = evaluate(knots_.lo()), b = evaluate(knots_.hi());
        const double scale = std::max({1.0, std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
        if ((a - b).length() <= 1e-9 * scale) period_ = knots_.hi() - knots_.lo();
        // Each non-empty knot span is measured on its own, and shapes_[i] must stay paired with
        // breakpoints_[i] to breakpoints_[i + 1], because sample indexes both with the same i.
        for (std::size_t i = 0; i + 1 < breakpoints_.size(); ++i)
            shapes_.push_back(measure_piece([this](double t, Vec3& d1, Vec3& d2) { derivatives(t, d1, d2); }, breakpoints_[i],
                                            breakpoints_[i + 1], 8));
    }

    double start() const override { return knots_.lo(); }
    double end() const override { return knots_.hi(); }
    double period() const override { return period_; }
    Vec3 point_at(double t) const override { return evaluate(wrap(t)); }
    Vec3 tangent_at(double t) const override {
        Vec3 d1, d2;
        derivatives(wrap(t), d1, d2);
        const double length = d1.length();
        // The first derivative can vanish, for instance where control points coincide; the central
        // difference of the base class then supplies the direction.
        return length > 0 && std::isfinite(length) ? d1 * (1.0 / length) : Curve::tangent_at(t);
    }

    double parameter_of(const Vec3& p) const override {
        // The nearest of eight samples per span, then Newton on (C - p) . C' = 0.
        double best = start(), best_distance = INFINITY;
        for (std::size_t i = 0; i + 1 < breakpoints_.size(); ++i)
            for (int k = 0; k <= 8; ++k) {
                // k = 8 lands on the next breakpoint, so both ends of the domain are candidates
                // too. The strict comparison below keeps the earlier of two equally near samples.
                const double t = breakpoints_[i] + (breakpoints_[i + 1] - breakpoints_[i]) * k / 8;
                const double distance = (evaluate(t) - p).length();
                if (distance < best_distance) best_distance = distance, best = t;
            }
        double t = best;
        for (int iteration = 0; iteration < 20; ++iteration) {
            Vec3 d1, d2;
            const Vec3 c = derivatives(t, d1, d2);
            const Vec3 r = c - p;
            const double f = r.dot(d1), df = d1.dot(d1) + r.dot(d2);
            // A slope that is not positive means the squared distance is not convex here, and a
            // Newton step could head for a maximum. The search then stops at the best parameter
            // reached so far.
            if (!(df > 0) || !std::isfinite(df)) break;
            double next = t - f / df;
            // A closed curve may be crossed at its seam, so the step wraps; on an open one it is
            // held at the ends, where the next pass sees no movement and stops.
            next = period_ > 0 ? wrap(next) : std::clamp(next, start(), end());
            if (std::fabs(next - t) <= 1e-14 * std::max(1.0, std::fabs(t))) break;
            t = next;
        }
        return t;
    }

    void sample(double t0, double t1, CurveSampler& out) const override {
        if (!std::isfinite(t0) || !std::isfinite(t1)) return;
        const bool backward = t1 < t0;
        double a = std::min(t0, t1), b = std::max(t0, t1);
        if (period_ > 0) {
            // Moves the range so that a falls in the first period, and limits it to one turn. With
            // a domain of 0 to 4, a request for 7 to 10 becomes 3 to 6.
            const double shift = std::floor((a - start()) / period_) * period_;
            a -= shift, b -= shift;
            b = std::min(b, a + period_);
        } else {
            a = std::clamp(a, start(), end()), b = std::clamp(b, start(), end());
        }
        // The parameters, span by span (a periodic curve repeats its spans one period on).
        std::vector<double> parameters{a};
        // a lies in the first period and b at most one period later, so two laps cover it: 3 to 6
        // on a domain of 0 to 4 takes 3 to 4 from the first lap and 4 to 6 from the second.
        for (int lap = 0; lap < (period_ > 0 ? 2 : 1); ++lap) {
            const double offset = lap * period_;
            for (std::size_t i = 0; i + 1 < breakpoints_.size(); ++i) {
                const double s0 = breakpoints_[i] + offset, s1 = breakpoints_[i + 1] + offset;
                const double lo = std::max(a, s0), hi = std::min(b, s1);
                if (!(hi > lo)) continue;
                const int whole = piece_segments(out.tessellation(), shapes_[i]);
                // A partly covered span gets its share of the segments: a quarter of a span worth
                // 8 gets 2. The 1e-9 keeps rounding noise just above 2 from making it 3, and at
                // least one segment is kept for a sliver.
                const int n = std::max(1, static_cast<int>(std::ceil(whole * (hi - lo) / (s1 - s0) - 1e-9)));
                if (parameters.size() + static_cast<std::size_t>(n) > out.budget() + 1) {
                    parameters.resize(out.budget() + 1, b);  // more than the sampler takes: it ends exhausted
                    break;
                }
                // lo is left out, since it is either a or the end of the span before. The last
                // step uses hi itself, so spans join without rounding gaps.
                for (int k = 1; k <= n; ++k) parameters.push_back(k == n ? hi : lo + (hi - lo) * k / n);
            }
        }
        // Reversing the finished list gives the same points in both directions, so edges that
        // share the curve match.
        if (backward) std::reverse(parameters.begin(), parameters.end());
        for (double t : parameters)
            if (!out.push(point_at(t))) return;
    }

private:
    double wrap(double t) const {
        if (period_ > 0 && std::isfinite(t)) {
            // fmod keeps the sign of its first argument, hence the correction below: with start 0
            // and period 4, -1 gives -1 and then 3. The end of the domain maps to its start, the
            // same point within the closing tolerance.
            t = start() + std::fmod(t - start(), period_);
            if (t < start()) t += period_;
        }
        return t;
    }

    Vec3 evaluate(double t) const {
        Vec3 d1, d2;
        return derivatives(t, d1, d2);
    }

    // The point at t (within the domain) and its first and second derivatives.
    Vec3 derivatives(double t, Vec3& d1, Vec3& d2) const {
        const std::size_t span = knots_.span(t);
        const auto p = static_cast<std::size_t>(knots_.degree());
        // Three rows (value, first and second derivative) of degree + 1 entries, sized for the
        // largest degree accepted. A knot vector of a higher degree would overrun it.
        double basis[3 * (bspline::kMaxDegree + 1)];
        knots_.basis(span, t, 2, basis);
        Vec3 c[3];
        double w[3] = {0, 0, 0};
        for (std::size_t j = 0; j <= p; ++j) {
            // Only degree + 1 control points act on a span: for degree 3 and span 5 they are 2 to
            // 5. The subtraction cannot wrap because span is at least the degree.
            const std::size_t i = span - p + j;
            const double weight = weights_.empty() ? 1.0 : weights_[i];
            for (std::size_t k = 0; k < 3; ++k) {
                const double n = basis[k * (p + 1) + j] * weight;
                c[k] = c[k] + points_[i] * n;
                w[k] += n;
            }
        }
        // The quotient rule on the homogeneous curve (weights 1 leave it unchanged).
        const Vec3 point = c[0] * (1.0 / w[0]);
        // Each derivative needs the one before it, so point, d1 and d2 are computed in this order.
        // For c[1].x = 6, point.x = 2, w[0] = 2 and w[1] = 1, d1.x is (6 - 2) / 2 = 2.
        d1 = (c[1] - point * w[1]) * (1.0 / w[0]);
        d2 = (c[2] - d1 * (2 * w[1]) - point * w[2]) * (1.0 / w[0]);
        return point;
    }

    KnotVector knots_;
    std::vector<Vec3> points_;
    std::vector<double> weights_;  // empty for a non-rational curve
    std::vector<double> breakpoints_;
    std::vector<PieceShape> shapes_;  // one per span between breakpoints
    double period_ = 0;
};

}  // namespace

namespace curves {

using namespace detail;

Result<SharedCurve> read_bspline_curve(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    const auto* list = list_at(entity, 1);
    if (!list) return make_err(Error::missing("Missing ControlPointsList", 1));
    std::vector<Vec3> points;
    points.reserve(list->size());
    for (const auto& item : *list) {
        auto p = point_of(item, curves.resolver());
        if (!p || !p->finite()) return make_err(Error::invalid_parameter("B-spline control point is not a point"));
        points.push_back(*p);
    }
    // The points are read first because the knot count is checked against their number;
    // derivatives() indexes points_ on the strength of that check.
    auto knots = bspline::read_knot_vector(entity.attribute(0), entity.attribute(5), entity.attribute(6), points.size());
    if (!knots) return make_err(std::move(knots).error());
    std::vector<double> weights;
    // A weight list is used whatever the entity type, but its absence is an error only for the
    // rational type. Elsewhere the empty vector stands for weights of 1.
    if (const auto* weight_list = list_at(entity, 8)) {
        auto read = bspline::read_weights(*weight_list, points.size());
        if (!read) return make_err(std::move(read).error());
        weights = std::move(read).value();
    } else if (is_type(entity.ifc_type(), "IfcRationalBSplineCurveWithKnots")) {
        return make_err(Error::missing("Missing WeightsData", 8));
    }
    return SharedCurve(std::make_shared<BSplineCurve>(std::move(knots).value(), std::move(points), std::move(weights)));
}

}  // namespace curves
}  // namespace ostrel_geometry
