#pragma once
// B-spline knot vectors and basis functions, shared by B-spline curves and surfaces
// (Cox-de Boor recurrence with derivatives).

#include <cstddef>
#include <vector>

#include "ostrel/geometry/mesh.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry::bspline {

// Degrees above this are refused: no exporter writes them, and the basis work grows with its square.
inline constexpr int kMaxDegree = 24;
// Knots (after expanding multiplicities) above this are refused.
inline constexpr std::size_t kMaxKnots = 1u << 20;

class KnotVector {
public:
    KnotVector() = default;
    KnotVector(int degree, std::vector<double> knots) : degree_(degree), knots_(std::move(knots)) {}

    int degree() const { return degree_; }
    std::size_t control_count() const { return knots_.size() - static_cast<std::size_t>(degree_) - 1; }
    // The parameter domain: knots[degree] to knots[control_count].
    double lo() const { return knots_[static_cast<std::size_t>(degree_)]; }
    double hi() const { return knots_[control_count()]; }
    const std::vector<double>& knots() const { return knots_; }
    // The distinct knot values within the domain, lo and hi included.
    std::vector<double> breakpoints() const;

    // The span i (degree <= i < control_count) with knots[i] <= t < knots[i + 1]; t is clamped
    // to the domain, and hi falls into the last non-empty span.
    std::size_t span(double t) const;
    // The degree + 1 basis functions that are not zero on the span at t, and their first
    // `derivatives` derivatives (at most 2): out[k * (degree + 1) + j] is the k-th derivative of
    // the function of control point span - degree + j.
    void basis(std::size_t span, double t, int derivatives, double* out) const;

private:
    int degree_ = 0;
    std::vector<double> knots_;
};

// Reads Degree, knot multiplicities and knot values for control_count control points: the knots
// expanded, finite and non-decreasing, as many as control points + degree + 1, and a non-empty
// domain; otherwise the reason.
Result<KnotVector> read_knot_vector(const ostrel_model::AttributeValue* degree, const ostrel_model::AttributeValue* multiplicities,
                                    const ostrel_model::AttributeValue* knots, std::size_t control_count);

// Weights of a rational B-spline, all positive and finite.
Result<std::vector<double>> read_weights(const ostrel_model::AttributeList& weights, std::size_t expected);

}  // namespace ostrel_geometry::bspline
