// IfcIndexedPolyCurve: straight pieces (IfcLineIndex) and circular arcs through three points
// (IfcArcIndex) over a point list, 2-D or 3-D. Without Segments it is a polyline through every
// point. Piece i spans parameters i to i+1.

#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"
#include "ostrel/geometry/type_match.hpp"

namespace ostrel_geometry {
namespace {

// Turns a point list and its index segments into a row of straight and circular pieces, and
// evaluates that row as one curve. read_indexed_poly_curve gathers the points, resolves the
// indices and makes the pieces with Piece::line or arc_through; the curve then keeps them
// unchanged. point_at and sample split a parameter into a piece number and a fraction from 0 to 1
// inside that piece, and Piece::at turns the fraction into a point. parameter_of goes the other
// way by trying each piece in turn.
struct Piece {
    Vec3 a, b;          // start and end
    bool arc = false;
    Vec3 centre, e1, e2;  // arcs: centre and the in-plane axes, e1 towards a
    double radius = 0, sweep = 0;

    static Piece line(const Vec3& from, const Vec3& to) {
        Piece piece;
        piece.a = from;
        piece.b = to;
        return piece;
    }

    // For an arc the fraction scales the angle, so equal steps of u are equal steps along the
    // circle. u = 0 gives a because e1 points there.
    Vec3 at(double u) const {
        if (!arc) return a + (b - a) * u;
        const double angle = sweep * u;
        return centre + e1 * (radius * std::cos(angle)) + e2 * (radius * std::sin(angle));
    }
};

// The circle through a, m and b, run from a through m to b; a straight piece when they are in
// line.
Piece arc_through(const Vec3& a, const Vec3& m, const Vec3& b) {
    Piece piece = Piece::line(a, b);
    const Vec3 u = m - a, v = b - a, w = u.cross(v);
    const double w2 = w.dot(w);
    const double scale = std::max(u.dot(u), v.dot(v));
    // w2 grows with the fourth power of the lengths, as scale * scale does, so the test does not
    // depend on the model's units. The negated comparison also sends NaN to the straight piece.
    if (!(w2 > 1e-18 * scale * scale) || !std::isfinite(w2)) return piece;
    // Circumcentre from the two chords leaving a. For a = (1,0), m = (0,1), b = (-1,0): w =
    // (0,0,2), w2 = 4, the bracket is (-8,0,0), divided by 8 and added to a it gives (0,0).
    const Vec3 centre = a + (v.cross(w) * u.dot(u) + w.cross(u) * v.dot(v)) * (1.0 / (2 * w2));
    const double radius = (a - centre).length();
    if (!(radius > 0) || !std::isfinite(radius)) return piece;
    piece.arc = true;
    piece.centre = centre;
    piece.radius = radius;
    piece.e1 = (a - centre) * (1.0 / radius);
    const Vec3 normal = w * (1.0 / std::sqrt(w2));
    piece.e2 = normal.cross(piece.e1);
    const Vec3 to_b = b - centre;
    double sweep = std::atan2(to_b.dot(piece.e2), to_b.dot(piece.e1));
    // The normal follows the turn a, m, b, so angles grow from a through m to b. atan2 ends at pi;
    // an arc ending at (0,-1) on the unit circle from (1,0) through (0,1) reads -pi/2 and becomes
    // 3 pi/2.
    if (sweep <= 0) sweep += 2 * M_PI;
    piece.sweep = sweep;
    return piece;
}

class IndexedPolyCurve final : public Curve {
public:
    explicit IndexedPolyCurve(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}
    double start() const override { return 0; }
    double end() const override { return static_cast<double>(pieces_.size()); }
    Vec3 point_at(double t) const override {
        if (pieces_.empty()) return {};
        if (!(t > 0)) return pieces_.front().a;
        // Parameters at or past the end stop here, which keeps the index below within pieces_. A
        // whole t inside the range belongs to the piece that starts there: t = 2.25 is piece 2 at
        // 0.25.
        if (!(t < end())) return pieces_.back().b;
        const auto i = static_cast<std::size_t>(t);
        return pieces_[i].at(t - static_cast<double>(i));
    }
    double parameter_of(const Vec3& p) const override {
        double best = 0, best_distance = INFINITY;
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            const Piece& s = pieces_[i];
            double u = 0;
            if (s.arc) {
                const Vec3 d = p - s.centre;
                double angle = std::atan2(d.dot(s.e2), d.dot(s.e1));
                if (angle < 0) angle += 2 * M_PI;
                // Off the arc: the nearer end round the circle, so that a point a rounding step
                // before the start (an angle just under a full turn) is the start, not the end.
                if (angle > s.sweep) angle = angle - s.sweep < 2 * M_PI - angle ? s.sweep : 0.0;
                u = std::clamp(angle / s.sweep, 0.0, 1.0);
            } else {
                const Vec3 d = s.b - s.a;
                const double len2 = d.dot(d);
                u = len2 > 0 ? std::clamp((p - s.a).dot(d) / len2, 0.0, 1.0) : 0.0;
            }
            const double distance = (s.at(u) - p).length();
            // The strict comparison keeps the earlier piece on a tie, so a shared corner is
            // reported as the end of the piece before it.
            if (distance < best_distance) best_distance = distance, best = static_cast<double>(i) + u;
        }
        return best;
    }
    void sample(double t0, double t1, CurveSampler& out) const override {
        if (pieces_.empty() || !std::isfinite(t0) || !std::isfinite(t1)) return;
        const double last = end();
        t0 = std::clamp(t0, 0.0, last);
        t1 = std::clamp(t1, 0.0, last);
        if (!out.push(point_at(t0))) return;
        const bool forward = t1 >= t0;
        const double lo = std::min(t0, t1), hi = std::max(t0, t1);
        const auto first = static_cast<std::size_t>(std::min(std::floor(lo), last - 1));
        // The last piece touched, without the one that merely starts at hi: lo = 0.5 and hi = 2
        // visit pieces 0 and 1.
        const auto final = static_cast<std::size_t>(std::max(std::ceil(hi) - 1, 0.0));
        for (std::size_t k = 0; first + k <= final; ++k) {
            const std::size_t i = forward ? first + k : final - k;
            const Piece& s = pieces_[i];
            const double base = static_cast<double>(i);
            double u0 = std::clamp(lo - base, 0.0, 1.0), u1 = std::clamp(hi - base, 0.0, 1.0);
            if (!forward) std::swap(u0, u1);
            const int n = s.arc ? out.tessellation().arc_segments(s.radius, s.sweep * (u1 - u0)) : 1;
            // j starts at 1 because the piece's first point was already pushed, by the piece
            // before or ahead of the loop.
            for (int j = 1; j <= n; ++j)
                if (!out.push(s.at(u0 + (u1 - u0) * j / n))) return;
        }
    }

private:
    std::vector<Piece> pieces_;
};

}  // namespace

namespace curves {

using namespace detail;

Result<SharedCurve> read_indexed_poly_curve(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto list = required_ref(entity, 0, "Missing Points", curves.resolver());
    if (!list) return make_err(std::move(list).error());
    const auto* coords = list_at(*list.value(), 0);
    if (!coords) return make_err(Error::missing("Missing CoordList", 0));
    std::vector<Vec3> points;
    points.reserve(coords->size());
    for (const auto& c : *coords)
        if (c.as_list()) points.push_back(coordinates(c));

    std::vector<Piece> pieces;
    const auto* segments = list_at(entity, 1);
    if (!segments) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i) pieces.push_back(Piece::line(points[i], points[i + 1]));
        return SharedCurve(std::make_shared<IndexedPolyCurve>(std::move(pieces)));
    }
    for (const auto& segment : *segments) {
        if (segment.kind() != ostrel_model::ValueKind::TypedValue || segment.items_payload().empty()) continue;
        const auto* indices = segment.items_payload().front().as_list();
        if (!indices) continue;
        std::vector<Vec3> corners;
        for (const auto& index : *indices) {
            auto i = index.as_integer();
            if (!i || *i < 1 || static_cast<std::size_t>(*i) > points.size())
                return make_err(Error::invalid_parameter("Segment index out of range"));
            corners.push_back(points[static_cast<std::size_t>(*i - 1)]);
        }
        const bool arc = equals_ignoring_case(segment.text_payload(), "IfcArcIndex");
        if (arc && corners.size() == 3) {
            pieces.push_back(arc_through(corners[0], corners[1], corners[2]));
        } else {
            // A chain of n corners makes n - 1 pieces, each taking one unit of parameter. An arc
            // index without exactly three corners is drawn as such a chain too.
            for (std::size_t i = 0; i + 1 < corners.size(); ++i) pieces.push_back(Piece::line(corners[i], corners[i + 1]));
        }
    }
    return SharedCurve(std::make_shared<IndexedPolyCurve>(std::move(pieces)));
}

}  // namespace curves
}  // namespace ostrel_geometry
