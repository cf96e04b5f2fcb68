// The IFC4X3 spirals (IfcClothoid, the second, third and seventh order polynomial spirals,
// IfcSineSpiral, IfcCosineSpiral): curves through the Position's origin along its x axis at
// s = 0 whose curvature is a given function of the arc length s, the parameter. Each polynomial
// term A_n (A_0 the constant term) adds s^n / (A_n |A_n|^n) to the curvature, so that a term's
// curvature reaches 1 / |A_n| at s = |A_n| with the sign of A_n (a clothoid A is its linear term).
// The sine term A adds sin(2 pi s / L) / A, the cosine term cos(pi s / L) / A, where L is the
// length of the curve segment drawn from the spiral; on its own such a spiral takes L = |A|.
// The heading is the integral of the curvature in closed form; the position integrates the
// heading numerically, on pieces short enough for the turning to stay small on each.
// Unbounded curves: on their own they are drawn from s = 0 to the smallest |A_n| given (a
// clothoid to |A|), over which each term turns the heading by 1 / (n + 1) radians at most.

#include <array>
#include <cmath>
#include <numbers>

#include "../attributes.hpp"
#include "curve_kinds.hpp"
#include "ostrel/geometry/transform.hpp"
#include "smooth_sampling.hpp"

namespace ostrel_geometry {
namespace {

// Longer stretches than this many radians of turning are split for the quadrature.
constexpr double kTurnPerPiece = 0.05;
// Past this many pieces (500 radians of turning) the quadrature stays bounded in time, not in error.
constexpr int kMaxPieces = 10000;
constexpr std::size_t kMaxOrder = 7;

struct SpiralTerms {
    std::array<double, kMaxOrder + 1> polynomial{};  // curvature = sum polynomial[n] s^n + ...
    enum class Wave { None, Sine, Cosine } wave = Wave::None;
    double wave_curvature = 0;  // ... + wave_curvature sin(2 pi s / L) or cos(pi s / L)
    double wavelength = 0;      // L
    double drawn_length = INFINITY;  // the stretch drawn when the spiral stands on its own
};

class SpiralCurve final : public Curve {
public:
    SpiralCurve(const Matrix4& frame, const SpiralTerms& terms) : frame_(frame), terms_(terms) {}
    double start() const override { return 0; }
    double end() const override { return terms_.drawn_length; }
    Vec3 point_at(double s) const override { return frame_.transform_point(local(s)); }
    Vec3 tangent_at(double s) const override {
        const double theta = heading(s);
        return frame_.transform_direction({std::cos(theta), std::sin(theta), 0});
    }
    double parameter_at_length(double s, double length) const override { return s + length; }
    double parameter_of(const Vec3& p) const override {
        // The nearest of a coarse row of points, then refined by halving the bracket.
        const double lo = -2 * end(), hi = 2 * end();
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
        // The turning and the tightest bend, read at enough places to see every wave of the curvature.
        constexpr int kReadings = 64;
        PieceShape shape;
        double sharpest = 0, previous = heading(s0);
        for (int i = 0; i <= kReadings; ++i) {
            const double s = s0 + (s1 - s0) * i / kReadings, theta = heading(s);
            sharpest = std::max(sharpest, std::fabs(curvature(s)));
            shape.turn += std::fabs(theta - previous);
            previous = theta;
        }
        shape.min_radius = sharpest > 0 ? 1 / sharpest : INFINITY;
        sample_evenly(out, shape, s0, s1, [this](double s) { return point_at(s); });
    }
    std::shared_ptr<const Curve> for_segment_length(double length) const override {
        if (terms_.wave == SpiralTerms::Wave::None || !(std::fabs(length) > 0) || !std::isfinite(length)) return nullptr;
        SpiralTerms terms = terms_;
        terms.wavelength = std::fabs(length);
        return std::make_shared<SpiralCurve>(frame_, terms);
    }

private:
    double curvature(double s) const {
        double k = 0;
        for (std::size_t n = terms_.polynomial.size(); n-- > 0;) k = k * s + terms_.polynomial[n];
        return k + wave(s, false);
    }
    double heading(double s) const {
        double theta = 0;
        for (std::size_t n = terms_.polynomial.size(); n-- > 0;) theta = theta * s + terms_.polynomial[n] / static_cast<double>(n + 1);
        return theta * s + wave(s, true);
    }
    // The wave's curvature at s, or its integral from 0 to s.
    double wave(double s, bool integral) const {
        const double a = terms_.wave_curvature, length = terms_.wavelength;
        switch (terms_.wave) {
            case SpiralTerms::Wave::Sine: {
                const double w = 2 * std::numbers::pi / length;
                return integral ? a * (1 - std::cos(w * s)) / w : a * std::sin(w * s);
            }
            case SpiralTerms::Wave::Cosine: {
                const double w = std::numbers::pi / length;
                return integral ? a * std::sin(w * s) / w : a * std::cos(w * s);
            }
            case SpiralTerms::Wave::None: break;
        }
        return 0;
    }
    // No less than the total turning between 0 and s: the heading with every term taken positive.
    double turning_bound(double s) const {
        double theta = 0;
        for (std::size_t n = terms_.polynomial.size(); n-- > 0;)
            theta = theta * std::fabs(s) + std::fabs(terms_.polynomial[n]) / static_cast<double>(n + 1);
        return (theta + std::fabs(terms_.wave_curvature)) * std::fabs(s);
    }
    // Gauss-Legendre on pieces along which the heading turns by kTurnPerPiece at most.
    Vec3 local(double s) const {
        static constexpr std::array<double, 5> nodes{0.0, 0.5384693101056831, -0.5384693101056831, 0.9061798459386640,
                                                      -0.9061798459386640};
        static constexpr std::array<double, 5> weights{0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                                       0.2369268850561891, 0.2369268850561891};
        if (!std::isfinite(s)) return {s, 0, 0};
        const int pieces = static_cast<int>(std::clamp(std::ceil(turning_bound(s) / kTurnPerPiece), 1.0, double(kMaxPieces)));
        const double h = s / pieces;
        double x = 0, y = 0;
        for (int k = 0; k < pieces; ++k) {
            const double mid = h * (k + 0.5);
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                const double theta = heading(mid + nodes[i] * h / 2);
                x += weights[i] * std::cos(theta);
                y += weights[i] * std::sin(theta);
            }
        }
        return {x * h / 2, y * h / 2, 0};
    }

    Matrix4 frame_;
    SpiralTerms terms_;
};

using namespace detail;

// The spiral's Position, then terms read from the given attributes: (attribute index, order) for
// the polynomial terms, the highest order first and required, the others optional.
struct TermAttribute {
    std::size_t index;
    std::size_t order;
};

Result<SharedCurve> read_spiral(const ostrel_model::DecodedEntity& entity, CurveReader& curves,
                                std::initializer_list<TermAttribute> polynomial, SpiralTerms terms = {}) {
    Matrix4 frame = Matrix4::identity();
    if (auto position = entity.ref_at(0))
        if (auto m = resolve_axis2_placement(*position, curves.resolver())) frame = *m;
    bool first = true;
    for (const TermAttribute& term : polynomial) {
        const auto value = number_at(entity, term.index);
        if (!value && first && terms.wave == SpiralTerms::Wave::None)
            return make_err(Error::missing("Missing spiral term", term.index));
        first = false;
        if (!value) continue;
        if (!std::isfinite(*value) || *value == 0) return make_err(Error::invalid_parameter("Spiral term must not be zero"));
        // A term so small that its power underflows to zero would divide by zero.
        const double denominator = *value * std::pow(std::fabs(*value), static_cast<double>(term.order));
        if (denominator == 0 || !std::isfinite(1 / denominator))
            return make_err(Error::invalid_parameter("Spiral term too small"));
        terms.polynomial[term.order] = 1 / denominator;
        terms.drawn_length = std::min(terms.drawn_length, std::fabs(*value));
    }
    return SharedCurve(std::make_shared<SpiralCurve>(frame, terms));
}

// The sine or cosine term at attribute 1, required.
Result<SpiralTerms> wave_terms(const ostrel_model::DecodedEntity& entity, SpiralTerms::Wave wave) {
    auto value = required_number(entity, 1, wave == SpiralTerms::Wave::Sine ? "SineTerm" : "CosineTerm");
    if (!value) return make_err(std::move(value).error());
    if (!std::isfinite(value.value()) || value.value() == 0)
        return make_err(Error::invalid_parameter("Spiral term must not be zero"));
    SpiralTerms terms;
    terms.wave = wave;
    terms.wave_curvature = 1 / value.value();
    terms.wavelength = terms.drawn_length = std::fabs(value.value());
    return terms;
}

}  // namespace

namespace curves {

Result<SharedCurve> read_clothoid(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto constant = required_number(entity, 1, "ClothoidConstant");
    if (!constant) return make_err(std::move(constant).error());
    if (!std::isfinite(constant.value()) || constant.value() == 0)
        return make_err(Error::invalid_parameter("ClothoidConstant must not be zero"));
    return read_spiral(entity, curves, {{1, 1}});
}

Result<SharedCurve> read_second_order_spiral(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    return read_spiral(entity, curves, {{1, 2}, {2, 1}, {3, 0}});
}

Result<SharedCurve> read_third_order_spiral(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    return read_spiral(entity, curves, {{1, 3}, {2, 2}, {3, 1}, {4, 0}});
}

Result<SharedCurve> read_seventh_order_spiral(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    return read_spiral(entity, curves, {{1, 7}, {2, 6}, {3, 5}, {4, 4}, {5, 3}, {6, 2}, {7, 1}, {8, 0}});
}

Result<SharedCurve> read_sine_spiral(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto terms = wave_terms(entity, SpiralTerms::Wave::Sine);
    if (!terms) return make_err(std::move(terms).error());
    return read_spiral(entity, curves, {{2, 1}, {3, 0}}, terms.value());
}

Result<SharedCurve> read_cosine_spiral(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto terms = wave_terms(entity, SpiralTerms::Wave::Cosine);
    if (!terms) return make_err(std::move(terms).error());
    return read_spiral(entity, curves, {{2, 0}}, terms.value());
}

}  // namespace curves
}  // namespace ostrel_geometry
