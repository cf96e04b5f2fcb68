// Profiles along a curve: IfcArbitraryOpenProfileDef (the curve itself, which bounds no area),
// IfcCenterLineProfileDef (the curve thickened to both sides) and IfcOpenCrossProfileDef (a
// cross-section of widths and slopes, as roads have).

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "profile_kinds.hpp"

namespace ostrel_geometry::profiles {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// Corners sharper than this are bevelled to this miter length (in half thicknesses), so that a
// hairpin turn cannot throw a point far away.
constexpr double kMiterLimit = 4.0;

// The curve's points in 2-D without repeated points; `closed` when it ends where it starts.
Result<std::vector<Point2>> read_polyline(const DecodedEntity& profile, CurveReader& curves, bool& closed) {
    auto curve = profile.ref_at(2);
    if (!curve) return make_err(Error::missing("Missing Curve", 2));
    auto points = curves.points(*curve);
    if (!points) return make_err(std::move(points).error());
    std::vector<Point2> line;
    for (const Vec3& p : points.value())
        if (line.empty() || std::hypot(p.x - line.back().x, p.y - line.back().y) > 0) line.push_back({p.x, p.y});
    closed = false;
    if (line.size() > 3) {
        const Point2 a = line.front(), b = line.back();
        const double scale = std::max({1.0, std::fabs(a.x), std::fabs(a.y)});
        if (std::hypot(a.x - b.x, a.y - b.y) <= 1e-9 * scale) {
            line.pop_back();
            closed = true;
        }
    }
    if (line.size() < 2) return make_err(Error::invalid_profile("Profile curve must have at least 2 points"));
    return line;
}

Point2 left_normal(const Point2& a, const Point2& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    return {-dy / len, dx / len};
}

// The line moved sideways by `distance` (to the left of its direction when positive), with
// mitred corners.
std::vector<Point2> offset_line(const std::vector<Point2>& line, bool closed, double distance) {
    const std::size_t n = line.size();
    std::vector<Point2> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool has_before = closed || i > 0, has_after = closed || i + 1 < n;
        const Point2 before = has_before ? left_normal(line[(i + n - 1) % n], line[i]) : Point2{};
        const Point2 after = has_after ? left_normal(line[i], line[(i + 1) % n]) : Point2{};
        Point2 m{before.x + after.x, before.y + after.y};
        const double len = std::hypot(m.x, m.y);
        double scale = 1.0;
        if (len > 1e-12) {
            m = {m.x / len, m.y / len};
            const Point2& edge = has_after ? after : before;
            scale = 1.0 / std::max(m.x * edge.x + m.y * edge.y, 1.0 / kMiterLimit);
        } else {
            m = has_after ? after : before;  // a full turn back: square off
        }
        out.push_back({line[i].x + m.x * distance * scale, line[i].y + m.y * distance * scale});
    }
    return out;
}

}  // namespace

Result<Profile2D> read_arbitrary_open(const DecodedEntity& profile, CurveReader& curves) {
    bool closed = false;
    auto line = read_polyline(profile, curves, closed);
    if (!line) return make_err(std::move(line).error());
    if (closed) line.value().push_back(line.value().front());
    Profile2D shape;
    shape.curves.push_back(std::move(line).value());
    return shape;
}

// The area within Thickness / 2 of the curve; a closed curve gives a ring.
Result<Profile2D> read_center_line(const DecodedEntity& profile, CurveReader& curves) {
    auto d = dimensions(profile, {{3, "Thickness"}});
    if (!d) return make_err(std::move(d).error());
    const double half = d.value()[0] / 2;
    if (!(half > 0) || !std::isfinite(half)) return make_err(Error::invalid_parameter("Thickness must be positive"));
    bool closed = false;
    auto line = read_polyline(profile, curves, closed);
    if (!line) return make_err(std::move(line).error());
    std::vector<Point2> left = offset_line(line.value(), closed, half);
    std::vector<Point2> right = offset_line(line.value(), closed, -half);
    if (closed) {
        if (std::fabs(signed_area(left)) < std::fabs(signed_area(right))) std::swap(left, right);
        return Profile2D(std::move(left), {std::move(right)});
    }
    left.insert(left.end(), right.rbegin(), right.rend());
    return Profile2D(std::move(left));
}

// Widths and Slopes segment by segment from the first point; HorizontalWidths: the widths are
// measured level rather than along the slope. OffsetPoint is moved to the origin.
Result<Profile2D> read_open_cross(const DecodedEntity& profile, CurveReader& curves) {
    const auto* widths = list_at(profile, 3);
    const auto* slopes = list_at(profile, 4);
    if (!widths || widths->empty()) return make_err(Error::missing("Missing Widths", 3));
    if (!slopes || slopes->size() != widths->size()) return make_err(Error::missing("Missing Slopes", 4));
    const bool horizontal = bool_at(profile, 2).value_or(false);
    Vec3 offset;
    if (const auto* point = profile.attribute(6))
        if (auto p = point_of(*point, curves.resolver())) offset = *p;
    std::vector<Point2> line{{-offset.x, -offset.y}};
    for (std::size_t i = 0; i < widths->size(); ++i) {
        auto width = (*widths)[i].as_float();
        auto slope = (*slopes)[i].as_float();
        if (!width || !slope) return make_err(Error::invalid_parameter("Widths and Slopes must be numbers"));
        const double angle = *slope * curves.angle_scale();
        const double dx = horizontal ? *width : *width * std::cos(angle);
        const double dy = horizontal ? *width * std::tan(angle) : *width * std::sin(angle);
        line.push_back({line.back().x + dx, line.back().y + dy});
    }
    Profile2D shape;
    shape.curves.push_back(std::move(line));
    return shape;
}

}  // namespace ostrel_geometry::profiles
