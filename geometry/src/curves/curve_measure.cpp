// The default tangent and arc length of a curve, from point_at alone: curves without a closed form
// (polynomials, B-splines reached through a curve segment) measure themselves this way.

#include <array>
#include <cmath>

#include "ostrel/geometry/curves.hpp"

namespace ostrel_geometry {

namespace {

double difference_step(const Curve& curve) {
    const double range = std::fabs(curve.end() - curve.start());
    return 1e-6 * std::max(1.0, std::isfinite(range) ? range : 1.0);
}

double speed(const Curve& curve, double t, double h) {
    return (curve.point_at(t + h) - curve.point_at(t - h)).length() / (2 * h);
}

// The arc length from a to b (negative when b < a): Gauss-Legendre, five points on each of 16
// pieces, exact enough for the smooth curves that reach here.
double length_between(const Curve& curve, double a, double b, double h) {
    static constexpr std::array<double, 5> nodes{0.0, 0.5384693101056831, -0.5384693101056831, 0.9061798459386640,
                                                  -0.9061798459386640};
    static constexpr std::array<double, 5> weights{0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                                   0.2369268850561891, 0.2369268850561891};
    constexpr int kPieces = 16;
    const double piece = (b - a) / kPieces;
    double total = 0;
    for (int k = 0; k < kPieces; ++k) {
        const double mid = a + piece * (k + 0.5);
        for (std::size_t i = 0; i < nodes.size(); ++i) total += weights[i] * speed(curve, mid + nodes[i] * piece / 2, h);
    }
    return total * piece / 2;
}

}  // namespace

Vec3 Curve::tangent_at(double t) const {
    const double h = difference_step(*this);
    const Vec3 d = point_at(t + h) - point_at(t - h);
    const double length = d.length();
    return (length > 0 && std::isfinite(length)) ? d * (1.0 / length) : Vec3{};
}

double Curve::parameter_at_length(double t, double s) const {
    if (s == 0 || !std::isfinite(s) || !std::isfinite(t)) return t;
    const double h = difference_step(*this);
    const double v0 = speed(*this, t, h);
    if (!(v0 > 0) || !std::isfinite(v0)) return t;
    // Newton on the length: the speed is its derivative.
    double tau = t + s / v0;
    for (int iteration = 0; iteration < 40 && std::isfinite(tau); ++iteration) {
        const double error = length_between(*this, t, tau, h) - s;
        const double v = speed(*this, tau, h);
        if (!(v > 0) || !std::isfinite(v)) break;
        const double step = error / v;
        tau -= step;
        if (std::fabs(step) <= 1e-12 * std::max(1.0, std::fabs(tau))) break;
    }
    return std::isfinite(tau) ? tau : t;
}

}  // namespace ostrel_geometry
