/*
 * Evaluates B-spline basis functions with their derivatives, and reads the knots and weights they
 * need from model attributes. The readers refuse malformed input, so that the evaluation can index
 * the knots without checks of its own. A caller first finds the span that holds a parameter and
 * then passes that span and the same parameter to basis, which fills the values of the degree + 1
 * functions that are not zero there.
 */
#include "bspline_basis.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ostrel_geometry::bspline {

// Returns the distinct knots inside the parameter range in rising order; a repeated knot appears
// once.
std::vector<double> KnotVector::breakpoints() const {
    std::vector<double> out;
    const double a = lo(), b = hi();
    for (double k : knots_)
        if (k >= a && k <= b && (out.empty() || k > out.back())) out.push_back(k);
    return out;
}

std::size_t KnotVector::span(double t) const {
    const auto p = static_cast<std::size_t>(degree_);
    const std::size_t n = control_count();
    // Written as a negated comparison so that NaN is also taken to the start of the range.
    if (!(t > lo())) t = lo();
    // The last span that starts at or before t and is not empty.
    auto it = std::upper_bound(knots_.begin() + static_cast<std::ptrdiff_t>(p), knots_.begin() + static_cast<std::ptrdiff_t>(n), t);
    // The search stops before knot n, so the end of the range falls in the last span: for degree 2
    // and knots 0,0,0,1,2,2,2, t = 2 gives span 3, from 1 to 2. With 0,0,0,2,2,2,2 it first lands
    // on 3, which is empty, and steps back to 2.
    std::size_t i = static_cast<std::size_t>(it - knots_.begin()) - 1;
    while (i > p && !(knots_[i + 1] > knots_[i])) --i;
    return std::clamp(i, p, n - 1);
}

// The caller provides out with (derivatives + 1) rows of (degree + 1) values. Row k holds the k-th
// derivatives, and column j belongs to control point span - degree + j. The span has to contain t,
// as span() returns it.
void KnotVector::basis(std::size_t span, double t, int derivatives, double* out) const {
    // The triangular table of the recurrence (The NURBS Book, A2.3): ndu[j][r] holds basis
    // values above the diagonal and knot differences below it.
    const int p = degree_;
    constexpr int kSize = kMaxDegree + 1;
    // Left uninitialised: the recurrence writes every entry of the (p + 1) x (p + 1) corner it
    // reads, and clearing the whole table for the highest degree cost more than the evaluation.
    std::array<std::array<double, kSize>, kSize> ndu;
    std::array<double, kSize> left, right;
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        // left and right hold the distances from t back to the knots before it and on to the knots
        // after it; index 0 is not used.
        left[static_cast<std::size_t>(j)] = t - knots_[span + 1 - static_cast<std::size_t>(j)];
        right[static_cast<std::size_t>(j)] = knots_[span + static_cast<std::size_t>(j)] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            // The sum cancels t and leaves the difference of two knots. For degree 1 with t = 0.25
            // between knots 0 and 1, left is 0.25, right is 0.75 and the difference 1, which gives
            // the values 0.75 and 0.25.
            const double denominator = right[static_cast<std::size_t>(r + 1)] + left[static_cast<std::size_t>(j - r)];
            ndu[static_cast<std::size_t>(j)][static_cast<std::size_t>(r)] = denominator;
            const double temp = denominator != 0 ? ndu[static_cast<std::size_t>(r)][static_cast<std::size_t>(j - 1)] / denominator : 0.0;
            ndu[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] = saved + right[static_cast<std::size_t>(r + 1)] * temp;
            saved = left[static_cast<std::size_t>(j - r)] * temp;
        }
        ndu[static_cast<std::size_t>(j)][static_cast<std::size_t>(j)] = saved;
    }
    const auto width = static_cast<std::size_t>(p + 1);
    for (int j = 0; j <= p; ++j) out[static_cast<std::size_t>(j)] = ndu[static_cast<std::size_t>(j)][static_cast<std::size_t>(p)];
    // Derivatives above the degree are zero for a polynomial. Their rows are filled here because
    // the loops below stop at n: degree 2 with three derivatives computes rows 1 and 2 and clears
    // row 3.
    const int n = std::min(derivatives, p);
    for (int k = n + 1; k <= derivatives; ++k)
        for (std::size_t j = 0; j < width; ++j) out[static_cast<std::size_t>(k) * width + j] = 0.0;
    std::array<std::array<double, kSize>, 2> a{};
    // For each function, the k-th derivative is a weighted sum of basis values of degree p - k.
    // The two rows of a hold the weights for k - 1 (s1) and k (s2) and swap after each step, so
    // the row being written never overwrites the one being read.
    for (int r = 0; r <= p; ++r) {
        std::size_t s1 = 0, s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= n; ++k) {
            double d = 0.0;
            const int rk = r - k, pk = p - k;
            auto at = [&](int row, int col) { return ndu[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]; };
            auto safe_div = [](double x, double y) { return y != 0 ? x / y : 0.0; };
            if (r >= k) {
                a[s2][0] = safe_div(a[s1][0], at(pk + 1, rk));
                d = a[s2][0] * at(rk, pk);
            }
            // The limits keep the row rk + j between 0 and pk, where the table holds basis values
            // of the lower degree. The terms at j = 0 and j = k are handled apart, since each has
            // only one neighbour in the previous row.
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][static_cast<std::size_t>(j)] =
                    safe_div(a[s1][static_cast<std::size_t>(j)] - a[s1][static_cast<std::size_t>(j - 1)], at(pk + 1, rk + j));
                d += a[s2][static_cast<std::size_t>(j)] * at(rk + j, pk);
            }
            if (r <= pk) {
                a[s2][static_cast<std::size_t>(k)] = safe_div(-a[s1][static_cast<std::size_t>(k - 1)], at(pk + 1, r));
                d += a[s2][static_cast<std::size_t>(k)] * at(r, pk);
            }
            out[static_cast<std::size_t>(k) * width + static_cast<std::size_t>(r)] = d;
            std::swap(s1, s2);
        }
    }
    // The weights above leave out the factor p(p - 1)...(p - k + 1). For degree 3 it is 3, 6 and 6
    // for the first three derivatives.
    double factor = p;
    for (int k = 1; k <= n; ++k) {
        for (std::size_t j = 0; j < width; ++j) out[static_cast<std::size_t>(k) * width + j] *= factor;
        factor *= p - k;
    }
}

Result<KnotVector> read_knot_vector(const ostrel_model::AttributeValue* degree_value, const ostrel_model::AttributeValue* multiplicities,
                                    const ostrel_model::AttributeValue* knot_values, std::size_t control_count) {
    const auto degree = degree_value ? degree_value->as_integer() : std::nullopt;
    if (!degree) return make_err(Error::missing("Missing Degree", 0));
    if (*degree < 1 || *degree > kMaxDegree)
        return make_err(Error::invalid_parameter("B-spline degree must be between 1 and " + std::to_string(kMaxDegree)));
    const auto p = static_cast<std::size_t>(*degree);
    const auto* counts = multiplicities ? multiplicities->as_list() : nullptr;
    const auto* values = knot_values ? knot_values->as_list() : nullptr;
    if (!counts || !values) return make_err(Error::missing("Missing knots", 0));
    if (counts->size() != values->size())
        return make_err(Error::invalid_parameter("B-spline knots and multiplicities differ in number"));
    if (control_count < p + 1) return make_err(Error::invalid_parameter("B-spline has too few control points"));
    // Each control point needs its knots: 4 points of degree 2 need 7, so values 0, 1, 2 with
    // multiplicities 3, 1, 3 fit and expand to 0,0,0,1,2,2,2.
    const std::size_t expected = control_count + p + 1;
    // The limit is tested before memory is reserved for the knots.
    if (expected > kMaxKnots) return make_err(Error::invalid_parameter("B-spline has too many knots"));
    std::vector<double> knots;
    knots.reserve(expected);
    for (std::size_t i = 0; i < values->size(); ++i) {
        const auto count = (*counts)[i].as_integer();
        const auto value = (*values)[i].as_float();
        if (!count || !value || *count < 1 || !std::isfinite(*value))
            return make_err(Error::invalid_parameter("B-spline knot is not a finite value with a positive multiplicity"));
        if (!knots.empty() && *value < knots.back()) return make_err(Error::invalid_parameter("B-spline knots decrease"));
        // Tested before the insertion, so a huge multiplicity cannot allocate memory. The size
        // never exceeds expected, so the unsigned difference does not wrap.
        if (static_cast<uint64_t>(*count) > expected - knots.size())
            return make_err(Error::invalid_parameter("B-spline knots do not match its control points"));
        knots.insert(knots.end(), static_cast<std::size_t>(*count), *value);
    }
    // The loop stops a surplus; this catches knots that are too few.
    if (knots.size() != expected) return make_err(Error::invalid_parameter("B-spline knots do not match its control points"));
    KnotVector vector(static_cast<int>(p), std::move(knots));
    // If all knots in the range are equal there is no span to evaluate in.
    if (!(vector.hi() > vector.lo())) return make_err(Error::invalid_parameter("B-spline has an empty parameter range"));
    return vector;
}

Result<std::vector<double>> read_weights(const ostrel_model::AttributeList& weights, std::size_t expected) {
    std::vector<double> out;
    out.reserve(expected);
    for (const auto& w : weights) {
        // Weights may come as a flat list or as a list of rows; rows are joined in order, so 2
        // rows of 3 give 6 weights.
        if (const auto* row = w.as_list()) {
            for (const auto& x : *row) out.push_back(x.as_float().value_or(0.0));
        } else {
            // A value that is not a number becomes 0, which the check for positive weights below
            // then refuses.
            out.push_back(w.as_float().value_or(0.0));
        }
        // Stops once there are too many, so a long list is not read to its end; the size check
        // below reports it.
        if (out.size() > expected) break;
    }
    if (out.size() != expected) return make_err(Error::invalid_parameter("B-spline weights do not match its control points"));
    for (double w : out)
        if (!(w > 0) || !std::isfinite(w)) return make_err(Error::invalid_parameter("B-spline weights must be positive"));
    return out;
}

}  // namespace ostrel_geometry::bspline
