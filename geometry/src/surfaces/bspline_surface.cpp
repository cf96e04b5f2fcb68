// IfcBSplineSurfaceWithKnots and IfcRationalBSplineSurfaceWithKnots: the tensor product of two
// knot vectors over a grid of control points (ControlPointsList[u][v]). A direction whose two
// boundary curves coincide wraps every period, like a periodic B-spline curve.

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "../curves/bspline_basis.hpp"
#include "../curves/smooth_sampling.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "surface_kinds.hpp"

namespace ostrel_geometry {
namespace {

using bspline::KnotVector;

// Point and derivatives of the surface up to second order in one direction at a time.
struct SurfaceDerivatives {
    Vec3 s, su, sv, suu, svv;
};

class BSplineSurface final : public Surface {
public:
    BSplineSurface(KnotVector u, KnotVector v, std::size_t columns, std::vector<Vec3> points, std::vector<double> weights)
        : u_(std::move(u)), v_(std::move(v)), columns_(columns), points_(std::move(points)), weights_(std::move(weights)) {
        Vec3 lo = points_.front(), hi = points_.front();
        for (const Vec3& c : points_) {
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
        }
        scale_ = std::max((hi - lo).length(), 1e-300);
        period_u_ = closes(true) ? u_.hi() - u_.lo() : 0;
        period_v_ = closes(false) ? v_.hi() - v_.lo() : 0;
        breaks_u_ = u_.breakpoints();
        breaks_v_ = v_.breakpoints();
        shapes_u_ = measure_spans(true);
        shapes_v_ = measure_spans(false);
        build_search_grid();
    }

    ParameterBox domain() const override { return {u_.lo(), u_.hi(), v_.lo(), v_.hi()}; }
    double period_u() const override { return period_u_; }
    double period_v() const override { return period_v_; }
    Vec3 point(double u, double v) const override { return evaluate(u, v, 0).s; }
    Vec3 derivatives(double u, double v, Vec3& su, Vec3& sv) const override {
        const SurfaceDerivatives d = evaluate(u, v, 1);
        su = d.su, sv = d.sv;
        return d.s;
    }

    Point2 parameters_of(const Vec3& p, const Point2* guess) const override {
        // From the guess when Newton lands on the point from there. Otherwise (no guess, or a
        // guess on the far side of a pole, where Newton stalls) from the nearest samples of the
        // search grid as well: the closest result wins, the guess's on a tie.
        Point2 best{u_.lo(), v_.lo()};
        double best_distance = INFINITY;
        auto try_from = [&](const Point2& start) {
            const Point2 found = refine(p, start);
            const double d = (point(found.x, found.y) - p).length();
            if (d < best_distance - 1e-12 * scale_) best_distance = d, best = found;
        };
        if (guess) {
            try_from(*guess);
            if (best_distance <= 1e-7 * scale_) return best;
        }
        // Samples at one point (a pole's row) count once.
        struct Start {
            double distance = INFINITY;
            Point2 uv;
            Vec3 q;
        };
        constexpr std::size_t kStarts = 3;
        Start nearest[kStarts];
        for (const auto& [uv, q] : search_grid_) {
            const double d = (q - p).length();
            if (!(d < nearest[kStarts - 1].distance)) continue;
            bool repeated = false;
            for (const Start& n : nearest) repeated |= std::isfinite(n.distance) && (n.q - q).length() <= 1e-9 * scale_;
            if (repeated) continue;
            std::size_t k = kStarts - 1;
            for (; k > 0 && d < nearest[k - 1].distance; --k) nearest[k] = nearest[k - 1];
            nearest[k] = {d, uv, q};
        }
        for (const Start& n : nearest)
            if (std::isfinite(n.distance)) try_from(n.uv);
        if (guess) best = unwrap_near(best, *guess);
        return best;
    }

    std::vector<double> lines_u(double a, double b, const Tessellation& t) const override {
        return lines(a, b, breaks_u_, shapes_u_, period_u_, t);
    }
    std::vector<double> lines_v(double a, double b, const Tessellation& t) const override {
        return lines(a, b, breaks_v_, shapes_v_, period_v_, t);
    }

private:
    static double wrap(double t, double lo, double period) {
        if (period > 0 && std::isfinite(t)) {
            t = lo + std::fmod(t - lo, period);
            if (t < lo) t += period;
        }
        return t;
    }

    Point2 unwrap_near(Point2 uv, const Point2& guess) const {
        if (period_u_ > 0) uv.x += period_u_ * std::round((guess.x - uv.x) / period_u_);
        if (period_v_ > 0) uv.y += period_v_ * std::round((guess.y - uv.y) / period_v_);
        return uv;
    }

    // Gauss-Newton on |S(u, v) - p|, kept in the domain (wrapped where periodic).
    Point2 refine(const Vec3& p, Point2 uv) const {
        const Point2 start = uv;
        for (int iteration = 0; iteration < 30; ++iteration) {
            const SurfaceDerivatives d = evaluate(uv.x, uv.y, 1);
            const Vec3 r = p - d.s;
            const double a = d.su.dot(d.su), b = d.su.dot(d.sv), c = d.sv.dot(d.sv);
            const double ru = d.su.dot(r), rv = d.sv.dot(r);
            const double det = a * c - b * b;
            double du, dv;
            if (std::fabs(det) > 1e-14 * (a * c) && std::isfinite(det)) {
                du = (ru * c - rv * b) / det;
                dv = (rv * a - ru * b) / det;
            } else if (a > c && a > 0) {  // degenerate in one direction (a pole): move along the other
                du = ru / a, dv = 0;
            } else if (c > 0) {
                du = 0, dv = rv / c;
            } else {
                break;
            }
            Point2 next{uv.x + du, uv.y + dv};
            next.x = period_u_ > 0 ? next.x : std::clamp(next.x, u_.lo(), u_.hi());
            next.y = period_v_ > 0 ? next.y : std::clamp(next.y, v_.lo(), v_.hi());
            if (!std::isfinite(next.x) || !std::isfinite(next.y)) break;
            const bool done = std::fabs(next.x - uv.x) <= 1e-13 * (1 + std::fabs(uv.x)) && std::fabs(next.y - uv.y) <= 1e-13 * (1 + std::fabs(uv.y));
            uv = next;
            if (done) break;
        }
        return unwrap_near(uv, start);
    }

    SurfaceDerivatives evaluate(double u, double v, int order) const {
        u = wrap(u, u_.lo(), period_u_);
        v = wrap(v, v_.lo(), period_v_);
        const std::size_t su = u_.span(u), sv = v_.span(v);
        const auto p = static_cast<std::size_t>(u_.degree()), q = static_cast<std::size_t>(v_.degree());
        double nu[3 * (bspline::kMaxDegree + 1)], nv[3 * (bspline::kMaxDegree + 1)];
        u_.basis(su, u, order, nu);
        v_.basis(sv, v, order, nv);
        // Homogeneous sums: index 0 value, 1 d/du, 2 d/dv, 3 d2/du2, 4 d2/dv2.
        Vec3 a[5];
        double w[5] = {0, 0, 0, 0, 0};
        for (std::size_t i = 0; i <= p; ++i) {
            const std::size_t row = su - p + i;
            for (std::size_t j = 0; j <= q; ++j) {
                const std::size_t index = row * columns_ + (sv - q + j);
                const double weight = weights_.empty() ? 1.0 : weights_[index];
                const Vec3& c = points_[index];
                double f[5] = {nu[i] * nv[j], 0, 0, 0, 0};
                if (order >= 1) f[1] = nu[(p + 1) + i] * nv[j], f[2] = nu[i] * nv[(q + 1) + j];
                if (order >= 2) f[3] = nu[2 * (p + 1) + i] * nv[j], f[4] = nu[i] * nv[2 * (q + 1) + j];
                for (int k = 0; k <= (order >= 2 ? 4 : order >= 1 ? 2 : 0); ++k) {
                    a[k] = a[k] + c * (f[k] * weight);
                    w[k] += f[k] * weight;
                }
            }
        }
        SurfaceDerivatives d;
        const double inverse = 1.0 / w[0];
        d.s = a[0] * inverse;
        if (order >= 1) {
            d.su = (a[1] - d.s * w[1]) * inverse;
            d.sv = (a[2] - d.s * w[2]) * inverse;
        }
        if (order >= 2) {
            d.suu = (a[3] - d.su * (2 * w[1]) - d.s * w[3]) * inverse;
            d.svv = (a[4] - d.sv * (2 * w[2]) - d.s * w[4]) * inverse;
        }
        return d;
    }

    // Whether the boundary curves at both ends of the u (or v) domain coincide.
    bool closes(bool along_u) const {
        const KnotVector& across = along_u ? v_ : u_;
        for (int k = 0; k <= 8; ++k) {
            const double s = across.lo() + (across.hi() - across.lo()) * k / 8;
            const Vec3 a = along_u ? evaluate(u_.lo(), s, 0).s : evaluate(s, v_.lo(), 0).s;
            const Vec3 b = along_u ? evaluate(u_.hi(), s, 0).s : evaluate(s, v_.hi(), 0).s;
            if ((a - b).length() > 1e-9 * scale_) return false;
        }
        return true;
    }

    // For each span of one direction, its shape measured along up to nine iso-curves of the
    // other direction: the sharpest turn and tightest radius any of them shows.
    std::vector<PieceShape> measure_spans(bool along_u) const {
        const std::vector<double>& breaks = along_u ? breaks_u_ : breaks_v_;
        const KnotVector& across = along_u ? v_ : u_;
        std::vector<PieceShape> shapes;
        for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
            PieceShape worst{0, INFINITY, 1};
            for (int k = 0; k <= 8; ++k) {
                const double s = across.lo() + (across.hi() - across.lo()) * k / 8;
                // An iso-curve shrunk to a point (the pole of a surface closing like a dome) has
                // no shape: its tangents are rounding noise.
                if (collapsed(along_u, s, breaks[i], breaks[i + 1])) continue;
                const PieceShape shape = measure_piece(
                    [&](double t, Vec3& d1, Vec3& d2) {
                        const SurfaceDerivatives d = along_u ? evaluate(t, s, 2) : evaluate(s, t, 2);
                        d1 = along_u ? d.su : d.sv;
                        d2 = along_u ? d.suu : d.svv;
                    },
                    breaks[i], breaks[i + 1], 8);
                worst.turn = std::max(worst.turn, shape.turn);
                worst.min_radius = std::min(worst.min_radius, shape.min_radius);
                worst.unevenness = std::max(worst.unevenness, shape.unevenness);
            }
            shapes.push_back(worst);
        }
        return shapes;
    }

    // Whether the iso-curve at s of the other direction stays at one point over [a, b].
    bool collapsed(bool along_u, double s, double a, double b) const {
        const Vec3 first = along_u ? point(a, s) : point(s, a);
        for (int k = 1; k <= 8; ++k) {
            const double t = a + (b - a) * k / 8;
            if (((along_u ? point(t, s) : point(s, t)) - first).length() > 1e-9 * scale_) return false;
        }
        return true;
    }

    void build_search_grid() {
        // Four samples per span, at most 64 per direction.
        auto samples = [](const std::vector<double>& breaks) {
            std::vector<double> out;
            const std::size_t spans = breaks.size() - 1;
            const std::size_t per = std::max<std::size_t>(1, std::min<std::size_t>(4, 64 / std::max<std::size_t>(spans, 1)));
            const std::size_t step = std::max<std::size_t>(1, spans / 64);
            for (std::size_t i = 0; i < spans; i += step)
                for (std::size_t k = 0; k < per; ++k) out.push_back(breaks[i] + (breaks[i + 1] - breaks[i]) * static_cast<double>(k) / static_cast<double>(per));
            out.push_back(breaks.back());
            return out;
        };
        for (double u : samples(breaks_u_))
            for (double v : samples(breaks_v_)) search_grid_.push_back({Point2{u, v}, point(u, v)});
    }

    static std::vector<double> lines(double a, double b, const std::vector<double>& breaks, const std::vector<PieceShape>& shapes,
                                     double period, const Tessellation& tessellation) {
        std::vector<double> out{a};
        if (!(b > a) || breaks.size() < 2) return {a, b};
        const double lo = breaks.front(), hi = breaks.back();
        // The spans covering [a, b], repeated one period on and back where the surface wraps.
        // Counted in whole periods, so that far-out parameters (where adding a period changes
        // nothing) cannot stall the loop; at most five rounds however wide the range.
        double first_period = 0;
        int rounds = 1;
        if (period > 0) {
            first_period = std::floor((a - lo) / period);
            rounds = static_cast<int>(std::clamp(std::floor((b - lo) / period) - first_period + 1, 1.0, 5.0));
        } else {
            a = std::max(a, lo), b = std::min(b, hi);
        }
        for (int round = 0; round < rounds; ++round) {
            const double offset = (first_period + round) * period;
            for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
                const double s0 = breaks[i] + offset, s1 = breaks[i + 1] + offset;
                const double from = std::max(a, s0), to = std::min(b, s1);
                if (!(to > from)) continue;
                const int whole = piece_segments(tessellation, shapes[i]);
                const int n = std::max(1, static_cast<int>(std::ceil(whole * (to - from) / (s1 - s0) - 1e-9)));
                for (int k = 1; k <= n; ++k) out.push_back(k == n ? to : from + (to - from) * k / n);
            }
        }
        if (out.back() < b) out.push_back(b);
        return out;
    }

    KnotVector u_, v_;
    std::size_t columns_;  // control points per u row (the v count)
    std::vector<Vec3> points_;
    std::vector<double> weights_;
    double period_u_ = 0, period_v_ = 0;
    double scale_ = 1;  // the diagonal of the control points' box
    std::vector<double> breaks_u_, breaks_v_;
    std::vector<PieceShape> shapes_u_, shapes_v_;
    std::vector<std::pair<Point2, Vec3>> search_grid_;
};

}  // namespace

namespace surfaces {

using namespace detail;

Result<SharedSurface> read_bspline_surface(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    const auto* rows = list_at(entity, 2);
    if (!rows || rows->empty()) return make_err(Error::missing("Missing ControlPointsList", 2));
    std::size_t columns = 0;
    std::vector<Vec3> points;
    for (const auto& row_value : *rows) {
        const auto* row = row_value.as_list();
        if (!row || row->empty() || (columns != 0 && row->size() != columns))
            return make_err(Error::invalid_parameter("B-spline control points are not a grid"));
        columns = row->size();
        if (points.size() + columns > bspline::kMaxKnots) return make_err(Error::invalid_parameter("B-spline has too many control points"));
        for (const auto& item : *row) {
            auto p = point_of(item, curves.resolver());
            if (!p || !p->finite()) return make_err(Error::invalid_parameter("B-spline control point is not a point"));
            points.push_back(*p);
        }
    }
    auto u = bspline::read_knot_vector(entity.attribute(0), entity.attribute(7), entity.attribute(9), rows->size());
    if (!u) return make_err(std::move(u).error());
    auto v = bspline::read_knot_vector(entity.attribute(1), entity.attribute(8), entity.attribute(10), columns);
    if (!v) return make_err(std::move(v).error());
    std::vector<double> weights;
    if (const auto* weight_rows = list_at(entity, 12)) {
        auto read = bspline::read_weights(*weight_rows, points.size());
        if (!read) return make_err(std::move(read).error());
        weights = std::move(read).value();
    } else if (is_type(entity.ifc_type(), "IfcRationalBSplineSurfaceWithKnots")) {
        return make_err(Error::missing("Missing WeightsData", 12));
    }
    return SharedSurface(std::make_shared<BSplineSurface>(std::move(u).value(), std::move(v).value(), columns, std::move(points),
                                                          std::move(weights)));
}

}  // namespace surfaces
}  // namespace ostrel_geometry
