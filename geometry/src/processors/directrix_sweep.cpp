/*
 * Sweeps a profile along a directrix and returns the mesh. The directrix is sampled into distinct
 * points, each point gets a frame from its neighbouring segments and the sweep reference, and the
 * profile is placed in each frame to form the sections that are joined. The profile has to be read
 * first, because its size sets how close two path points may lie. The triangle budget is checked
 * once the point count is known, before frames and sections are built.
 */
#include "directrix_sweep.hpp"

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/profiles.hpp"
#include "ostrel/geometry/transform.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "path_frames.hpp"
#include "swept_sections.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// The directrix from StartParam to EndParam as points without repeats (closer than `merge`).
Result<DirectrixPath> read_directrix(const DecodedEntity& solid, const ItemContext& context, CurveReader& curves, double merge) {
    auto directrix = required_ref(solid, 2, "Missing Directrix", context.resolver);
    if (!directrix) return make_err(std::move(directrix).error());
    auto curve = curves.read(*directrix.value());
    if (!curve) return make_err(std::move(curve).error());
    const Curve& c = *curve.value();
    // A line runs on without end and a closed curve wraps around; other curves end where they end.
    const bool bounded = !is_type(directrix.value()->ifc_type(), "IfcLine") && c.period() == 0;
    // An unset or non-finite parameter falls back to the curve's own end. On a bounded curve from
    // 0 to 10, an end of 12 is clamped to 10; min and max allow for a curve whose start is the
    // larger value.
    auto parameter = [&](std::size_t index, double otherwise) {
        const auto value = number_at(solid, index);
        if (!value || !std::isfinite(*value)) return otherwise;
        const double t = c.parameter_from_ifc(*value, curves.angle_scale());
        return bounded ? std::clamp(t, std::min(c.start(), c.end()), std::max(c.start(), c.end())) : t;
    };
    const double t0 = parameter(3, c.start()), t1 = parameter(4, c.end());
    CurveSampler sampler(curves.tessellation(), curves.point_budget());
    c.sample(t0, t1, sampler);
    // A path cut short by the point budget would give a solid of the wrong length, so it is an
    // error instead.
    if (sampler.exhausted()) return make_err(Error::invalid_parameter("Curve has too many points"));
    DirectrixPath path;
    auto closed = merge_path_points(sampler.points(), merge, path.points);
    if (!closed) return make_err(std::move(closed).error());
    path.closed = closed.value();
    if (path.points.size() < 2) return make_err(Error::invalid_parameter("Directrix has no length"));
    // Tangents are turned to point along the sweep: from 5 back to 2 the sense is -1.
    const double sense = t1 < t0 ? -1.0 : 1.0;
    path.start_tangent = c.tangent_at(t0) * sense;
    path.end_tangent = c.tangent_at(t1) * sense;
    return path;
}

// What is left of v square to the axis, which must have unit length: (1,0,1) off z is (1,0,0).
Vec3 projected_off(const Vec3& v, const Vec3& unit_axis) { return v - unit_axis * unit_axis.dot(v); }

}  // namespace

// Gives one frame per point and needs at least two points without repeats, as read_directrix()
// delivers. A closed path has a segment from the last point back to the first: four points make
// four segments, against three when open.
std::vector<SectionFrame> frames_along(const DirectrixPath& path, const SweepReference& reference) {
    const std::size_t n = path.points.size(), segments = path.closed ? n : n - 1;
    const Vec3 fixed = reference.direction.length() > 0 ? unit(reference.direction) : Vec3{0, 0, 1};
    std::vector<Vec3> along(segments);
    for (std::size_t k = 0; k < segments; ++k) {
        along[k] = unit(path.points[(k + 1) % n] - path.points[k]);
        // Directions are flattened into the plane square to the fixed one, so sections do not tilt
        // as the path climbs. A segment running along the fixed direction has no flat part and
        // keeps its own.
        if (reference.kind == SweepReference::Kind::FixedPlane) {
            const Vec3 level = projected_off(along[k], fixed);
            if (level.length() > 1e-9) along[k] = unit(level);
        }
    }
    // At an open end the section stands square to the directrix's own tangent, unless the end
    // lies on a corner (the tangent there belongs to neither side).
    auto end_direction = [&](const Vec3& tangent, const Vec3& chord) {
        Vec3 d = tangent;
        if (reference.kind == SweepReference::Kind::FixedPlane && projected_off(d, fixed).length() > 1e-9)
            d = unit(projected_off(d, fixed));
        // The tangent is used only if it is finite, of unit length and within about 26 degrees of
        // the first or last segment; otherwise the segment's direction stands in.
        return d.finite() && std::fabs(d.length() - 1) < 1e-6 && d.dot(chord) > 0.9 ? d : chord;
    };
    const Vec3 first_direction = end_direction(path.start_tangent, along.front());
    const Vec3 last_direction = end_direction(path.end_tangent, along.back());
    std::vector<SectionFrame> frames(n);
    Vec3 previous_x, previous_t;
    for (std::size_t i = 0; i < n; ++i) {
        const bool has_in = path.closed || i > 0, has_out = path.closed || i + 1 < n;
        // On a closed path of four points, point 0 comes in along segment 3 and leaves along
        // segment 0. The two end directions serve open paths only.
        const Vec3 d_in = has_in ? (has_out ? along[(i + segments - 1) % segments] : last_direction) : first_direction;
        const Vec3 d_out = has_out ? (has_in ? along[i % segments] : first_direction) : last_direction;
        const Vec3 sum = d_in + d_out;
        // Where the path doubles back the two directions cancel out, so the incoming one is used.
        const Vec3 t = sum.length() > 1e-9 ? unit(sum) : d_in;
        SectionFrame& frame = frames[i];
        // The cosine of half the turn. A right-angled corner gives 0.707, so the section is
        // stretched by 1.414 along the bend to keep the swept sides at full width.
        const double cosine = d_in.dot(t);
        // Very sharp turns would stretch the mitre without bound: those sections stay as they are.
        if (cosine > 0.1 && cosine < 1 - 1e-12) {
            frame.bend = unit(d_out - d_in);
            frame.stretch = 1 / cosine;
        }
        Vec3 x;
        switch (reference.kind) {
            case SweepReference::Kind::Fixed:
            case SweepReference::Kind::FixedPlane: x = projected_off(fixed, t); break;
            case SweepReference::Kind::Normal: x = projected_off(reference.normal_at(path.points[i]), t); break;
            case SweepReference::Kind::Transported:
                x = i == 0 ? projected_off({0, 0, 1}, t) : transport(previous_x, previous_t, t);
                break;
        }
        // Where the reference runs along the path it gives no direction: the frame is carried on
        // from the previous point instead of flipping.
        if (!(x.length() > 1e-9) || !x.finite()) x = i == 0 ? first_u(t) : transport(previous_x, previous_t, t);
        frame.x = unit(x);
        frame.y = t.cross(frame.x);
        // Kept for each kind of reference, since any of them may need to carry the frame on at the
        // next point.
        previous_x = frame.x;
        previous_t = t;
    }
    return frames;
}

Result<LocalMesh> sweep_along_directrix(const DecodedEntity& solid, const ItemContext& context, const SweepReference& reference) {
    auto area = required_ref(solid, 0, "Missing SweptArea", context.resolver);
    if (!area) return make_err(std::move(area).error());
    CurveReader curves = context.curves();
    auto read = read_profile(*area.value(), curves);
    if (!read) return make_err(std::move(read).error());
    auto usable = usable_profile(std::move(read).value());
    if (!usable) return make_err(std::move(usable).error());
    const Profile2D& profile = usable.value();

    // The distance from the profile's origin to its farthest point. Path points closer than a
    // millionth of it are merged: a farthest point at (0.3, 0.4) gives 0.5, so 0.0000005.
    double extent = 0;
    for (const auto& loop : section_of(profile, [](Point2 p) { return Vec3{p.x, p.y, 0}; }))
        for (const Vec3& p : loop) extent = std::max(extent, p.length());
    auto path = read_directrix(solid, context, curves, extent * 1e-6);
    if (!path) return make_err(std::move(path).error());
    const std::size_t count = path.value().points.size();
    const bool closed = path.value().closed;
    if (!context.within_budget(sweep_triangle_count(profile, count, closed)))
        return make_err(Error::invalid_parameter(reason::kBudget));

    const std::vector<SectionFrame> frames = frames_along(path.value(), reference);
    std::vector<Section> sections;
    sections.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3& origin = path.value().points[i];
        sections.push_back(section_of(profile, [&](Point2 p) { return origin + frames[i].place(p); }));
    }
    auto mesh = sweep_sections(profile, profile, sections, closed);
    if (!mesh) return mesh;
    // Profile and directrix are both in the solid's own frame, so Position is applied once, to the
    // finished mesh. If it is unset or unreadable the mesh stays where it is.
    if (auto pos = solid.ref_at(1))
        if (auto m = extract_position_transform(*pos, context.resolver)) mesh.value().transform(*m);
    return mesh;
}

}  // namespace ostrel_geometry::processors
