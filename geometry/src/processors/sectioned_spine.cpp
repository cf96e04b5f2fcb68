// IfcSectionedSpine: cross-sections in the xy planes of their positions (IfcAxis2Placement3D in
// the item's frame), joined along the spine curve. Each cross-section keeps its place relative
// to the spine: its rotation and offset from the frame the spine carries along (without turning
// about itself) at the nearest point of the spine to the position, and between two cross-sections
// both blend evenly with the distance along the spine (the rotation by its angle), as the profile
// does. At the positions the cross-sections lie where placed (mitred like the sweeps where one
// stands on a corner of the spine). The ends are closed by the first and last cross-sections.

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/transform.hpp"
#include "path_frames.hpp"
#include "processors.hpp"
#include "sectioned_sweep.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// A rotation by its columns (the images of the x, y and z axes).
struct Axes {
    Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    Vec3 apply(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    Vec3 apply_inverse(const Vec3& v) const { return {x.dot(v), y.dot(v), z.dot(v)}; }
    // This rotation undone, then `other` applied.
    Axes relative(const Axes& other) const { return {apply_inverse(other.x), apply_inverse(other.y), apply_inverse(other.z)}; }
    Axes then(const Axes& other) const { return {apply(other.x), apply(other.y), apply(other.z)}; }
};

// The rotation's unit axis and angle (0 to pi).
std::pair<Vec3, double> axis_angle(const Axes& r) {
    const double trace = r.x.x + r.y.y + r.z.z;
    const double angle = std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0));
    if (angle < 1e-12) return {{0, 0, 1}, 0};
    Vec3 axis{r.y.z - r.z.y, r.z.x - r.x.z, r.x.y - r.y.x};
    if (std::sin(angle) < 1e-6) {
        // Half a turn: R + I has the axis (doubled, either sign) in every non-zero column.
        const Vec3 columns[3] = {r.x + Vec3{1, 0, 0}, r.y + Vec3{0, 1, 0}, r.z + Vec3{0, 0, 1}};
        axis = columns[0];
        for (const Vec3& c : columns)
            if (c.length() > axis.length()) axis = c;
    }
    return {unit(axis), angle};
}

Axes turned(const Vec3& axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {turn({1, 0, 0}, axis, c, s), turn({0, 1, 0}, axis, c, s), turn({0, 0, 1}, axis, c, s)};
}

// A cross-section's place relative to the spine's frame at its station.
struct Relative {
    Axes rotation;
    Vec3 offset;
};

// The path with every segment of interval k split into splits[k] equal pieces, so that the
// cross-sections can turn gradually where the path itself runs straight.
void split_intervals(StationPath& path, const std::vector<int>& splits) {
    StationPath out;
    out.path = path.path;
    out.path.points.assign(1, path.path.points.front());
    out.blend.assign(1, path.blend.front());
    for (std::size_t i = 0; i + 1 < path.path.points.size(); ++i) {
        const auto [k, w1] = path.blend[i + 1];
        const double w0 = path.blend[i].first == k ? path.blend[i].second : 0.0;
        const Vec3 a = path.path.points[i], b = path.path.points[i + 1];
        const int n = splits[k];
        for (int j = 1; j <= n; ++j) {
            const double f = static_cast<double>(j) / n;
            out.path.points.push_back(j == n ? b : a + (b - a) * f);
            out.blend.emplace_back(k, w0 + (w1 - w0) * f);
        }
    }
    path = std::move(out);
}

class SectionedSpine final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcSectionedSpine"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto attributes = read_sectioned_attributes(entity, context, "Missing SpineCurve", 1, 2);
        if (!attributes) return make_err(std::move(attributes).error());
        const auto [spine, sections_list, positions] = attributes.value();
        CurveReader curves = context.curves();
        auto curve = curves.read(*spine);
        if (!curve) return make_err(std::move(curve).error());
        std::vector<Matrix4> placements;
        std::vector<double> parameters;
        for (const auto& item : *positions) {
            const auto id = item.as_entity_ref();
            const auto placement = id ? resolve_axis2_placement(*id, context.resolver) : std::nullopt;
            if (!placement) return make_err(Error::missing("Missing CrossSectionPositions", 2));
            placements.push_back(*placement);
            const double t = curve.value()->parameter_of(placement->transform_point({0, 0, 0}));
            if (!parameters.empty() && !(t > parameters.back()))
                return make_err(Error::invalid_parameter("Cross sections must follow each other along the spine"));
            parameters.push_back(t);
        }
        auto shapes = read_cross_sections(*sections_list, 1, curves);
        if (!shapes) return make_err(std::move(shapes).error());
        auto path = path_through(*curve.value(), parameters, curves);
        if (!path) return make_err(std::move(path).error());
        SweepReference carried;
        carried.kind = SweepReference::Kind::Transported;
        std::vector<SectionFrame> frames = frames_along(path.value().path, carried);
        // Each cross-section relative to the spine's frame at its station (the last point of the
        // interval before it).
        std::vector<Relative> relative;
        for (std::size_t k = 0, i = 0; k < placements.size(); ++k) {
            const auto& blend = path.value().blend;
            while (i < blend.size() && blend[i].first < k) ++i;
            const std::size_t at = k == 0 ? 0 : i - 1;
            const Matrix4& p = placements[k];
            const Axes own{p.transform_direction({1, 0, 0}), p.transform_direction({0, 1, 0}), p.transform_direction({0, 0, 1})};
            const Axes spine_axes{frames[at].x, frames[at].y, frames[at].x.cross(frames[at].y)};
            relative.push_back({spine_axes.relative(own), spine_axes.apply_inverse(p.transform_point({0, 0, 0}) - path.value().path.points[at])});
        }
        // Intervals over which the cross-sections turn get as many pieces as an arc of that turn.
        double reach = 0;
        for (const Profile2D& shape : shapes.value())
            for (const auto& loop : section_of(shape, [](Point2 p) { return Vec3{p.x, p.y, 0}; }))
                for (const Vec3& p : loop) reach = std::max(reach, p.length());
        std::vector<std::pair<Vec3, double>> turns;  // from each cross-section to the next
        std::vector<int> splits;
        std::vector<std::size_t> segments(placements.size(), 0);
        for (std::size_t i = 1; i < path.value().blend.size(); ++i) ++segments[path.value().blend[i].first];
        for (std::size_t k = 0; k + 1 < relative.size(); ++k) {
            turns.push_back(axis_angle(relative[k].rotation.relative(relative[k + 1].rotation)));
            const double angle = turns.back().second;
            const int wanted = angle > 0 ? curves.tessellation().arc_segments(reach, angle) : 1;
            const auto have = static_cast<int>(std::max<std::size_t>(segments[k], 1));
            splits.push_back(std::clamp((wanted + have - 1) / have, 1, 4096));
        }
        std::size_t count = 1;
        for (std::size_t k = 0; k < splits.size(); ++k) count += segments[k] * static_cast<std::size_t>(splits[k]);
        if (!context.within_budget(sweep_triangle_count(shapes.value().front(), count, false)))
            return make_err(Error::invalid_parameter(reason::kBudget));
        if (count > path.value().path.points.size()) {
            split_intervals(path.value(), splits);
            frames = frames_along(path.value().path, carried);
        }
        const auto& points = path.value().path.points;
        const auto& blend = path.value().blend;

        std::vector<Section> sections;
        sections.reserve(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto [k, w] = blend[i];
            const Relative& a = relative[k];
            const Axes rotation = a.rotation.then(turned(turns[k].first, turns[k].second * w));
            const Vec3 offset = a.offset + (relative[k + 1].offset - a.offset) * w;
            const SectionFrame& frame = frames[i];
            const Vec3 along = frame.x.cross(frame.y);
            sections.push_back(section_of(blended_profile(shapes.value()[k], shapes.value()[k + 1], w), [&](Point2 p) {
                const Vec3 q = rotation.apply({p.x, p.y, 0}) + offset;
                return points[i] + frame.place({q.x, q.y}) + along * q.z;
            }));
        }
        return sweep_sections(shapes.value().front(), shapes.value().back(), sections, false);
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_sectioned_spine() { return std::make_shared<SectionedSpine>(); }

}  // namespace ostrel_geometry::processors
