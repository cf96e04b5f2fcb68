/*
 * Turns a profile entity into 2-D loops and open curves by looking up its type in a table and
 * calling the matching reader. Readers of derived and composite profiles call read_profile again
 * for their parents and parts, so the CurveReader handed down also limits the nesting. Once a
 * reader returns, the shape is placed, unusable holes are dropped, the remaining points are
 * checked and the loops are oriented. The loop builders further down are shared by the readers and
 * work in the profile's own coordinates, before its placement.
 */
#include <cmath>
#include <string>
#include <unordered_map>

#include "../attributes.hpp"
#include "ostrel/geometry/transform.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "profile_kinds.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;

namespace {

using Reader = Result<Profile2D> (*)(const DecodedEntity&, CurveReader&);

// The list that fills this table also declares the readers in the header, so one entry there does
// both. Keys pass through type_key here and at lookup; changing only one side would break the
// match.
const std::unordered_map<std::string, Reader>& readers() {
    static const std::unordered_map<std::string, Reader> table = {
#define PROFILE_KIND(name, reader) {type_key(#name), &profiles::reader},
#include "profile_kinds.inc"
#undef PROFILE_KIND
    };
    return table;
}

// The profile lies in the plane z = 0, and the z of the transformed point is dropped.
void transform_loop(std::vector<Point2>& loop, const Matrix4& m) {
    for (Point2& p : loop) {
        Vec3 q = m.transform_point({p.x, p.y, 0});
        p = {q.x, q.y};
    }
}

// An empty loop passes, so read_profile tests the size of holes separately.
bool finite(const std::vector<Point2>& loop) {
    for (const Point2& p : loop)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

}  // namespace

Result<Profile2D> read_profile(EntityId id, CurveReader& curves) {
    ostrel_model::SharedEntity profile = curves.resolver().peek(id);
    if (!profile) return make_err(Error::not_found(id));
    return read_profile(*profile, curves);
}

Result<Profile2D> read_profile(const DecodedEntity& profile, CurveReader& curves) {
    auto reader = readers().find(type_key(profile.ifc_type()));
    if (reader == readers().end()) return make_err(Error::unsupported("Profile type " + profile.ifc_type().debug_name()));
    if (!curves.enter()) return make_err(Error::invalid_profile("Profile nesting too deep"));
    auto shape = reader->second(profile, curves);
    // Leaving before the result is checked gives the nesting level back on failure too.
    curves.leave();
    if (!shape) return shape;
    Profile2D& p = shape.value();
    // Parameterised profiles carry their own Position (attribute 2); in the other kinds that
    // attribute is a curve or a profile, which is no placement.
    if (auto position = profile.ref_at(2))
        if (auto m = resolve_axis2_placement(*position, curves.resolver()))
            p.for_each_loop([&](std::vector<Point2>& loop) { transform_loop(loop, *m); });
    // A hole that cannot be used is left out; an outer loop or curve that cannot fails the profile.
    for (ProfileRegion& region : p.regions) {
        if (!finite(region.outer)) return make_err(Error::invalid_profile("Profile has non-finite points"));
        std::erase_if(region.holes, [](const std::vector<Point2>& hole) { return hole.size() < 3 || !finite(hole); });
    }
    for (const auto& curve : p.curves)
        if (!finite(curve)) return make_err(Error::invalid_profile("Profile has non-finite points"));
    // Orientation comes last, after the loops have their final coordinates; it also corrects loops
    // that a derived profile's mirroring has reversed.
    return oriented(p);
}

Result<std::vector<Point2>> read_closed_loop(EntityId curve, CurveReader& curves) {
    auto points = curves.points(curve);
    if (!points) return make_err(std::move(points).error());
    std::vector<Point2> loop;
    loop.reserve(points.value().size());
    for (const Vec3& p : points.value()) loop.push_back({p.x, p.y});
    if (loop.size() > 1) {
        const Point2 a = loop.front(), b = loop.back();
        // The tolerance grows with the size of the first point's coordinates but is at least 1e-9:
        // a curve starting at (5000, 0) counts as closed within 5e-6. A square given as five
        // points comes back as four. Very short loops are returned as they are, and callers check
        // for 3 points.
        const double scale = std::max({1.0, std::fabs(a.x), std::fabs(a.y)});
        if (std::fabs(a.x - b.x) <= 1e-9 * scale && std::fabs(a.y - b.y) <= 1e-9 * scale) loop.pop_back();
    }
    return loop;
}

std::vector<Point2> ellipse_loop(double semi_x, double semi_y, const Tessellation& tessellation) {
    // The larger semi-axis sets the segment count, as for a circle of that radius.
    const int n = tessellation.circle_segments(std::max(std::fabs(semi_x), std::fabs(semi_y)));
    std::vector<Point2> loop;
    loop.reserve(static_cast<std::size_t>(n));
    // The start point is not repeated at the end: n = 4 gives (semi_x, 0), (0, semi_y), (-semi_x,
    // 0), (0, -semi_y), up to rounding.
    for (int i = 0; i < n; ++i) {
        const double theta = i * 2.0 * M_PI / n;
        loop.push_back({semi_x * std::cos(theta), semi_y * std::sin(theta)});
    }
    return loop;
}

std::vector<Point2> circle_loop(double radius, const Tessellation& tessellation) {
    return ellipse_loop(radius, radius, tessellation);
}

std::vector<Point2> round_corners(const std::vector<Point2>& polygon, const std::vector<double>& radii,
                                  const Tessellation& tessellation) {
    const std::size_t n = polygon.size();
    std::vector<Point2> out;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 v = polygon[i];
        const double r = i < radii.size() ? radii[i] : 0.0;
        const Point2 prev = polygon[(i + n - 1) % n], next = polygon[(i + 1) % n];
        double ax = prev.x - v.x, ay = prev.y - v.y, bx = next.x - v.x, by = next.y - v.y;
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        // The corner stays sharp without a usable radius, or where an edge of zero length has no
        // direction to divide out.
        if (!(r > 0) || !(la > 0) || !(lb > 0) || !std::isfinite(r)) {
            out.push_back(v);
            continue;
        }
        ax /= la, ay /= la, bx /= lb, by /= lb;
        // acos gives the smaller angle between the edges, whichever side the material is on, so
        // inner fillets and outer corners share the same steps.
        const double corner = std::acos(std::clamp(ax * bx + ay * by, -1.0, 1.0));  // interior angle
        if (!(corner > 1e-9) || !(corner < M_PI - 1e-9)) {
            out.push_back(v);
            continue;
        }
        // The arc touches both edges at this distance from the corner, at most half of either.
        const double reach = std::min({r / std::tan(corner / 2), la / 2, lb / 2});
        // The radius is recomputed from the limited reach so that the arc still touches both
        // edges. At a right angle with r = 5 and edges of 4 and 2, reach and radius both become 1.
        const double radius = reach * std::tan(corner / 2);
        // The sum of the two unit vectors points along the bisector, where the centre lies.
        const double hx = ax + bx, hy = ay + by, hl = std::hypot(hx, hy);
        const double to_centre = radius / std::sin(corner / 2);
        const Point2 centre{v.x + hx / hl * to_centre, v.y + hy / hl * to_centre};
        const Point2 t1{v.x + ax * reach, v.y + ay * reach}, t2{v.x + bx * reach, v.y + by * reach};
        const double a1 = std::atan2(t1.y - centre.y, t1.x - centre.x);
        // atan2 jumps at half a turn, so the difference is brought back to the short way round:
        // from 170 to -170 degrees is -340, which becomes 20.
        double sweep = std::atan2(t2.y - centre.y, t2.x - centre.x) - a1;
        while (sweep > M_PI) sweep -= 2 * M_PI;
        while (sweep < -M_PI) sweep += 2 * M_PI;
        const int segments = tessellation.arc_segments(radius, sweep);
        // Both ends are included, so the two tangent points replace the corner.
        for (int k = 0; k <= segments; ++k) {
            const double angle = a1 + sweep * k / segments;
            out.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
        }
    }
    return out;
}

namespace profiles {

Result<std::vector<double>> dimensions(const DecodedEntity& profile, std::initializer_list<std::pair<std::size_t, const char*>> fields) {
    // Values follow the order of the fields, not the attribute indices: {3, "XDim"} listed first
    // is element 0.
    std::vector<double> out;
    for (const auto& [index, name] : fields) {
        auto v = detail::required_number(profile, index, name);
        if (!v) return make_err(std::move(v).error());
        out.push_back(v.value());
    }
    return out;
}

double optional_radius(const DecodedEntity& profile, std::size_t index) {
    const double r = detail::number_at(profile, index).value_or(0.0);
    // Negative and non-finite values count as absent, which means a sharp corner.
    return (r > 0 && std::isfinite(r)) ? r : 0.0;
}

}  // namespace profiles
}  // namespace ostrel_geometry
