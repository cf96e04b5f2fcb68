// IfcPolynomialCurve: x(t), y(t), z(t) polynomials (coefficients from the constant term up) in the
// Position frame. The curve is unbounded; on its own it is drawn from t = 0 to 1, and curve
// segments take the piece they need (vertical parabolas of alignments).

#include <array>
#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"
#include "ostrel/geometry/transform.hpp"
#include "smooth_sampling.hpp"

namespace ostrel_geometry {
namespace {

// Coefficients above this many are refused: the evaluation loops over them at every point.
constexpr std::size_t kMaxCoefficients = 64;

class PolynomialCurve final : public Curve {
public:
    PolynomialCurve(const Matrix4& frame, std::array<std::vector<double>, 3> coefficients)
        : frame_(frame), coefficients_(std::move(coefficients)) {}
    double start() const override { return 0; }
    double end() const override { return 1; }
    Vec3 point_at(double t) const override { return frame_.transform_point(local(t, 0)); }
    Vec3 tangent_at(double t) const override {
        const Vec3 d = frame_.transform_direction(local(t, 1));
        const double length = d.length();
        return length > 0 && std::isfinite(length) ? d * (1.0 / length) : Vec3{};
    }
    double parameter_of(const Vec3& p) const override {
        // Newton on (C - p) . C' = 0 from the nearer end of the drawn range.
        double t = (point_at(0) - p).length() <= (point_at(1) - p).length() ? 0.0 : 1.0;
        for (int iteration = 0; iteration < 30; ++iteration) {
            const Vec3 r = point_at(t) - p, d1 = frame_.transform_direction(local(t, 1)), d2 = frame_.transform_direction(local(t, 2));
            const double df = d1.dot(d1) + r.dot(d2);
            if (!(df > 0) || !std::isfinite(df)) break;
            const double step = r.dot(d1) / df;
            t -= step;
            if (std::fabs(step) <= 1e-14 * std::max(1.0, std::fabs(t))) break;
        }
        return std::isfinite(t) ? t : 0.0;
    }
    void sample(double t0, double t1, CurveSampler& out) const override {
        if (!std::isfinite(t0) || !std::isfinite(t1)) return;
        const PieceShape shape = measure_piece(
            [this](double t, Vec3& d1, Vec3& d2) {
                d1 = local(t, 1);
                d2 = local(t, 2);
            },
            t0, t1, 32);
        sample_evenly(out, shape, t0, t1, [this](double t) { return point_at(t); });
    }

private:
    // The derivative of the given order (0 to 2) in the Position frame.
    Vec3 local(double t, int order) const {
        double v[3];
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const auto& c = coefficients_[axis];
            double sum = 0;
            for (std::size_t i = c.size(); i-- > static_cast<std::size_t>(order);) {
                double factor = 1;
                for (int k = 0; k < order; ++k) factor *= static_cast<double>(i) - k;
                sum = sum * t + c[i] * factor;
            }
            v[axis] = sum;
        }
        return {v[0], v[1], v[2]};
    }

    Matrix4 frame_;
    std::array<std::vector<double>, 3> coefficients_;
};

}  // namespace

namespace curves {

using namespace detail;

Result<SharedCurve> read_polynomial_curve(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    Matrix4 frame = Matrix4::identity();
    if (auto position = entity.ref_at(0))
        if (auto m = resolve_axis2_placement(*position, curves.resolver())) frame = *m;
    std::array<std::vector<double>, 3> coefficients;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const auto* list = list_at(entity, axis + 1);
        if (!list) continue;
        if (list->size() > kMaxCoefficients) return make_err(Error::invalid_parameter("Polynomial has too many coefficients"));
        for (const auto& value : *list) {
            const auto c = value.as_float();
            if (!c || !std::isfinite(*c)) return make_err(Error::invalid_parameter("Polynomial coefficient is not a number"));
            coefficients[axis].push_back(*c);
        }
    }
    return SharedCurve(std::make_shared<PolynomialCurve>(frame, std::move(coefficients)));
}

}  // namespace curves
}  // namespace ostrel_geometry
