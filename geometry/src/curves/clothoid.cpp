// IfcClothoid (IFC4X3): the spiral whose curvature grows in proportion to the arc length,
// curvature = s / (A |A|) for the ClothoidConstant A (negative: turning clockwise), through the
// Position's origin along its x axis at s = 0. The parameter is the arc length s; the curve is
// unbounded and on its own drawn from s = 0 to |A|.

#include <array>
#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"
#include "ostrel/geometry/transform.hpp"
#include "smooth_sampling.hpp"

namespace ostrel_geometry {
namespace {

// Longer stretches than this many radians of turning are split for the quadrature.
constexpr double kTurnPerPiece = 0.05;
constexpr int kMaxPieces = 100000;

class ClothoidCurve final : public Curve {
public:
    ClothoidCurve(const Matrix4& frame, double constant) : frame_(frame), a_(constant), scale_(constant * std::fabs(constant)) {}
    double start() const override { return 0; }
    double end() const override { return std::fabs(a_); }
    Vec3 point_at(double s) const override { return frame_.transform_point(local(s)); }
    Vec3 tangent_at(double s) const override {
        const double theta = angle(s);
        return frame_.transform_direction({std::cos(theta), std::sin(theta), 0});
    }
    double parameter_at_length(double s, double length) const override { return s + length; }
    double parameter_of(const Vec3& p) const override {
        // The nearest of a coarse row of points, then refined by halving the bracket.
        const double lo = -std::fabs(a_) * 2, hi = std::fabs(a_) * 2;
        constexpr int kSteps = 256;
        double best = 0, best_distance = INFINITY;
        for (int i = 0; i <= kSteps; ++i) {
            const double s = lo + (hi - lo) * i / kSteps, d = (point_at(s) - p).length();
            if (d < best_distance) best_distance = d, best = s;
        }
        double step = (hi - lo) / kSteps;
        for (int k = 0; k < 60 && step > 1e-12; ++k, step /= 2)
            for (double s : {best - step, best + step})
                if (const double d = (point_at(s) - p).length(); d < best_distance) best_distance = d, best = s;
        return best;
    }
    void sample(double s0, double s1, CurveSampler& out) const override {
        if (!std::isfinite(s0) || !std::isfinite(s1)) return;
        PieceShape shape;
        const double k0 = std::fabs(s0 / scale_), k1 = std::fabs(s1 / scale_);
        shape.min_radius = std::max(k0, k1) > 0 ? 1 / std::max(k0, k1) : INFINITY;
        shape.turn = (s0 < 0) == (s1 < 0) ? std::fabs(angle(s1) - angle(s0)) : angle(s0) + angle(s1);
        const int n = piece_segments(out.tessellation(), shape);
        for (int i = 0; i <= n; ++i)
            if (!out.push(point_at(i == n ? s1 : s0 + (s1 - s0) * i / n))) return;
    }

private:
    double angle(double s) const { return s * s / (2 * scale_); }
    // Gauss-Legendre on pieces short enough for the turning angle to stay small on each.
    Vec3 local(double s) const {
        static constexpr std::array<double, 5> nodes{0.0, 0.5384693101056831, -0.5384693101056831, 0.9061798459386640,
                                                      -0.9061798459386640};
        static constexpr std::array<double, 5> weights{0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                                       0.2369268850561891, 0.2369268850561891};
        if (!std::isfinite(s) || !std::isfinite(scale_) || scale_ == 0) return {s, 0, 0};
        const int pieces = static_cast<int>(std::clamp(std::ceil(std::fabs(angle(s)) / kTurnPerPiece), 1.0, double(kMaxPieces)));
        const double h = s / pieces;
        double x = 0, y = 0;
        for (int k = 0; k < pieces; ++k) {
            const double mid = h * (k + 0.5);
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                const double theta = angle(mid + nodes[i] * h / 2);
                x += weights[i] * std::cos(theta);
                y += weights[i] * std::sin(theta);
            }
        }
        return {x * h / 2, y * h / 2, 0};
    }

    Matrix4 frame_;
    double a_, scale_;
};

}  // namespace

namespace curves {

using namespace detail;

Result<SharedCurve> read_clothoid(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    Matrix4 frame = Matrix4::identity();
    if (auto position = entity.ref_at(0))
        if (auto m = resolve_axis2_placement(*position, curves.resolver())) frame = *m;
    auto constant = required_number(entity, 1, "ClothoidConstant");
    if (!constant) return make_err(std::move(constant).error());
    if (!std::isfinite(constant.value()) || constant.value() == 0)
        return make_err(Error::invalid_parameter("ClothoidConstant must not be zero"));
    return SharedCurve(std::make_shared<ClothoidCurve>(frame, constant.value()));
}

}  // namespace curves
}  // namespace ostrel_geometry
