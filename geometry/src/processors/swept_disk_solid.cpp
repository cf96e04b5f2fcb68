// IfcSweptDiskSolid: a disk (or a ring, with InnerRadius) swept along a directrix curve: rebar,
// pipes, cables, handrails. The cross-section frame is carried along the path without turning
// about it (parallel transport), joints are mitred, open paths get end caps.

#include <cmath>

#include "../attributes.hpp"
#include "disk_sweep.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "path_frames.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// A disk (or a ring) over the ring offsets, which run counter-clockwise about the path
// direction `along`: facing back along the path at the start, forward at the end.
void add_cap(LocalMesh& mesh, const Vec3& centre, const std::vector<Vec3>& offsets, double radius, double inner,
             const Vec3& along, bool end) {
    const Vec3 normal = end ? along : along * -1.0;
    const auto n = static_cast<uint32_t>(offsets.size());
    const auto base = static_cast<uint32_t>(mesh.vertex_count());
    for (const Vec3& o : offsets) mesh.add_vertex(centre + o * radius, normal);
    if (inner > 0) {
        for (const Vec3& o : offsets) mesh.add_vertex(centre + o * inner, normal);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t k1 = (k + 1) % n, outer_k = base + k, outer_k1 = base + k1, inner_k = base + n + k,
                           inner_k1 = base + n + k1;
            if (end) {
                mesh.add_triangle(outer_k, inner_k1, inner_k);
                mesh.add_triangle(outer_k, outer_k1, inner_k1);
            } else {
                mesh.add_triangle(outer_k, inner_k, inner_k1);
                mesh.add_triangle(outer_k, inner_k1, outer_k1);
            }
        }
        return;
    }
    const uint32_t c = mesh.add_vertex(centre, normal);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t k1 = (k + 1) % n;
        if (end) mesh.add_triangle(c, base + k, base + k1);
        else mesh.add_triangle(c, base + k1, base + k);
    }
}

class SweptDiskSolid final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcSweptDiskSolid"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto radii = read_disk_radii(entity);
        if (!radii) return make_err(std::move(radii).error());
        auto path = read_disk_path(entity, context, radii.value().outer);
        if (!path) return make_err(std::move(path).error());
        return sweep_disk(path.value(), radii.value(), context);
    }
};

}  // namespace

Result<DiskRadii> read_disk_radii(const DecodedEntity& solid) {
    if (!solid.ref_at(0)) return make_err(Error::missing("Missing Directrix", 0));
    auto radius = required_number(solid, 1, "Radius");
    if (!radius) return make_err(std::move(radius).error());
    if (!(radius.value() > 0) || !std::isfinite(radius.value())) return make_err(Error::invalid_parameter("Radius must be positive"));
    const double inner = number_at(solid, 2).value_or(0.0);
    const bool hollow = inner > 0 && std::isfinite(inner);
    if (hollow && !(inner < radius.value())) return make_err(Error::invalid_parameter("InnerRadius must be below Radius"));
    return DiskRadii{radius.value(), hollow ? inner : 0.0};
}

// The directrix as points without repeats; StartParam and EndParam trim an IfcPolyline.
Result<DiskPath> read_disk_path(const DecodedEntity& solid, const ItemContext& context, double radius) {
    auto directrix = required_ref(solid, 0, "Missing Directrix", context.resolver);
    if (!directrix) return make_err(std::move(directrix).error());
    CurveReader curves = context.curves();
    auto curve = curves.read(*directrix.value());
    if (!curve) return make_err(std::move(curve).error());
    const Curve& c = *curve.value();
    double t0 = c.start(), t1 = c.end();
    if (is_type(directrix.value()->ifc_type(), "IfcPolyline")) {
        const auto start = number_at(solid, 3), end = number_at(solid, 4);
        if (start && std::isfinite(*start)) t0 = std::clamp(*start, c.start(), c.end());
        if (end && std::isfinite(*end)) t1 = std::clamp(*end, c.start(), c.end());
    }
    CurveSampler sampler(curves.tessellation(), curves.point_budget());
    c.sample(t0, t1, sampler);
    if (sampler.exhausted()) return make_err(Error::invalid_parameter("Curve has too many points"));
    DiskPath path;
    // Points closer than a millionth of the radius make no segment.
    const double merge = std::fabs(radius) * 1e-6;
    auto closed = merge_path_points(sampler.points(), merge, path.points);
    if (!closed) return make_err(std::move(closed).error());
    path.closed = closed.value();
    return path;
}

Result<LocalMesh> sweep_disk(const DiskPath& path, const DiskRadii& radii, const ItemContext& context) {
    const double radius = radii.outer, inner = radii.inner;
    const bool hollow = inner > 0;
    const std::size_t count = path.points.size();
    if (count < 2) return LocalMesh{};
    const std::size_t segment_count = path.closed ? count : count - 1;
    const int sides = context.tessellation().circle_segments(radius);
    const uint64_t walls = (hollow ? 4ull : 2ull) * static_cast<uint64_t>(sides) * segment_count;
    if (!context.within_budget(walls + 4ull * static_cast<uint64_t>(sides)))
        return make_err(Error::invalid_parameter(reason::kBudget));

    // Segment directions and the frame of each segment, carried along by parallel transport.
    std::vector<Vec3> direction(segment_count), u(segment_count);
    for (std::size_t k = 0; k < segment_count; ++k) direction[k] = unit(path.points[(k + 1) % count] - path.points[k]);
    u[0] = first_u(direction[0]);
    for (std::size_t k = 1; k < segment_count; ++k) u[k] = transport(u[k - 1], direction[k - 1], direction[k]);
    if (path.closed) {
        // Around a closed path the carried frame comes back turned; the turn is spread
        // evenly over the segments, so that the frame carried on from the last segment is
        // the first one's again.
        const Vec3 back = transport(u[segment_count - 1], direction[segment_count - 1], direction[0]);
        const double twist = std::atan2(direction[0].dot(u[0].cross(back)), u[0].dot(back));
        for (std::size_t k = 1; k < segment_count; ++k) {
            const double a = -twist * static_cast<double>(k) / static_cast<double>(segment_count - 1);
            u[k] = turn(u[k], direction[k], std::cos(a), std::sin(a));
        }
    }

    // Ring i lies where segment i-1 meets segment i, in the plane bisecting them: each
    // circle of the incoming segment's frame is moved along that segment onto the plane
    // (a mitre joint), so that the tube keeps its radius on both sides.
    const std::size_t rings = count;
    std::vector<std::vector<Vec3>> ring_offsets(rings);  // unit circle offsets, to be scaled
    std::vector<Vec3> ring_axis(rings);
    for (std::size_t i = 0; i < rings; ++i) {
        const bool has_in = path.closed || i > 0, has_out = path.closed || i + 1 < count;
        const std::size_t in = (i + segment_count - 1) % segment_count, out = i % segment_count;
        const Vec3 d_in = has_in ? direction[in] : direction[out];
        const Vec3 d_out = has_out ? direction[out] : direction[in];
        const Vec3 frame_u = has_in ? u[in] : u[out];
        const Vec3 normal = d_in + d_out;
        const double normal_length = normal.length();
        const Vec3 bisector = normal_length > 1e-9 ? normal * (1.0 / normal_length) : d_in;
        const double cosine = d_in.dot(bisector);
        const Vec3 v = d_in.cross(frame_u);
        ring_axis[i] = d_in;
        for (int k = 0; k < sides; ++k) {
            const double phi = 2 * M_PI * k / sides;
            Vec3 offset = frame_u * std::cos(phi) + v * std::sin(phi);
            // Very sharp turns would stretch the mitre without bound: those rings stay round.
            if (cosine > 0.1) offset = offset - d_in * (offset.dot(bisector) / cosine);
            ring_offsets[i].push_back(offset);
        }
    }

    LocalMesh mesh;
    auto add_tube = [&](double r, bool outward) {
        const auto base = static_cast<uint32_t>(mesh.vertex_count());
        // Normals point straight out of the ring (into the bore for the inner wall), so they
        // stay true at sharp joints too.
        for (std::size_t i = 0; i < rings; ++i)
            for (const Vec3& o : ring_offsets[i]) mesh.add_vertex(path.points[i] + o * r, unit(o) * (outward ? 1.0 : -1.0));
        const auto n = static_cast<uint32_t>(sides);
        for (std::size_t s = 0; s < segment_count; ++s) {
            const uint32_t a = base + static_cast<uint32_t>(s) * n, b = base + static_cast<uint32_t>((s + 1) % rings) * n;
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t k1 = (k + 1) % n;
                if (outward) {
                    mesh.add_triangle(a + k, b + k1, b + k);
                    mesh.add_triangle(a + k, a + k1, b + k1);
                } else {
                    mesh.add_triangle(a + k, b + k, b + k1);
                    mesh.add_triangle(a + k, b + k1, a + k1);
                }
            }
        }
    };
    add_tube(radius, true);
    if (hollow) add_tube(inner, false);
    if (!path.closed) {
        add_cap(mesh, path.points.front(), ring_offsets.front(), radius, hollow ? inner : 0, direction.front(), false);
        add_cap(mesh, path.points.back(), ring_offsets.back(), radius, hollow ? inner : 0, direction.back(), true);
    }
    return mesh;
}

std::shared_ptr<const GeometryProcessor> make_swept_disk_solid() { return std::make_shared<SweptDiskSolid>(); }

}  // namespace ostrel_geometry::processors
