#include "advanced_face.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "../attributes.hpp"
#include "../surfaces/surfaces.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "edge_loops.hpp"
#include "parameter_region.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::SharedEntity;

namespace {

// A face loop carried into the surface's parameters: the 3-D points it came from and their
// (u, v), unwrapped so that neighbours are close. winding_u / winding_v say how many periods the
// loop goes round (a circle round a cylinder: 1).
struct ParameterLoop {
    std::vector<Vec3> points;
    std::vector<Point2> uv;
    bool outer = false;
    int winding_u = 0, winding_v = 0;
};

// Twice the area vector of a loop: its direction is the normal the loop runs counter-clockwise
// about.
Vec3 newell_normal(const std::vector<Vec3>& loop) {
    Vec3 n;
    const Vec3& origin = loop.front();
    for (std::size_t i = 1; i + 1 < loop.size(); ++i) n = n + (loop[i] - origin).cross(loop[i + 1] - origin);
    return n;
}

constexpr const char* kNoArea = "Face bounds enclose no area";

int windings(double closing_step, double period) {
    return period > 0 ? static_cast<int>(std::lround(closing_step / period)) : 0;
}

// A pole (a point where one parameter direction collapses, like the top of a dome) is reached
// along one parameter line and left along another: it becomes two parameter points, one for
// each neighbour, so that the region in the parameters reaches the pole all along its edge.
void split_poles(const Surface& surface, ParameterLoop& loop) {
    const std::size_t n = loop.uv.size();
    if (n < 3) return;
    const Point2 period{surface.period_u() * loop.winding_u, surface.period_v() * loop.winding_v};
    std::vector<Vec3> points;
    std::vector<Point2> uv;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 here = loop.uv[i];
        Vec3 su, sv;
        surface.derivatives(here.x, here.y, su, sv);
        const double lu = su.length(), lv = sv.length();
        const bool along_v = lv <= 1e-9 * lu, along_u = lu <= 1e-9 * lv;
        if (along_u == along_v) {  // a regular point (or one where the surface has no extent at all)
            points.push_back(loop.points[i]), uv.push_back(here);
            continue;
        }
        // The neighbours, the loop's closing step taken into account.
        Point2 before = loop.uv[(i + n - 1) % n], after = loop.uv[(i + 1) % n];
        if (i == 0) before.x -= period.x, before.y -= period.y;
        if (i + 1 == n) after.x += period.x, after.y += period.y;
        Point2 in = here, out = here;
        if (along_v) in.y = before.y, out.y = after.y;
        else in.x = before.x, out.x = after.x;
        points.push_back(loop.points[i]), uv.push_back(in);
        if (out.x != in.x || out.y != in.y) points.push_back(loop.points[i]), uv.push_back(out);
    }
    loop.points = std::move(points);
    loop.uv = std::move(uv);
}

ParameterLoop to_parameters(const Surface& surface, faces::FaceLoop loop, const Point2* near) {
    ParameterLoop out;
    out.outer = loop.outer;
    out.uv.reserve(loop.points.size());
    for (const Vec3& p : loop.points) out.uv.push_back(surface.parameters_of(p, out.uv.empty() ? near : &out.uv.back()));
    // Closing the loop: where its first point lies again when reached from the last.
    const Point2 again = surface.parameters_of(loop.points.front(), &out.uv.back());
    out.winding_u = windings(again.x - out.uv.front().x, surface.period_u());
    out.winding_v = windings(again.y - out.uv.front().y, surface.period_v());
    out.points = std::move(loop.points);
    split_poles(surface, out);
    return out;
}

// Two loops that each go once round a periodic direction bound the band between them: they
// become one ring, the first loop run once round from its first point, then across to the
// second loop's point nearest the seam, that loop run once round the other way, and back. The
// points where the ring crosses the seam appear twice, one period apart.
ParameterLoop join_round_loops(ParameterLoop a, ParameterLoop b, bool along_u, double period) {
    auto coordinate = [along_u](const Point2& p) { return along_u ? p.x : p.y; };
    auto shift = [along_u](Point2 p, double d) {
        (along_u ? p.x : p.y) += d;
        return p;
    };
    auto run_forwards = [&](ParameterLoop& loop) {
        if ((along_u ? loop.winding_u : loop.winding_v) < 0) {
            std::reverse(loop.points.begin(), loop.points.end());
            std::reverse(loop.uv.begin(), loop.uv.end());
        }
    };
    run_forwards(a);
    run_forwards(b);
    const double seam = coordinate(a.uv.front());
    // b from its point nearest the seam (one period on, where a ends), running backwards.
    std::size_t start = 0;
    double best = INFINITY;
    for (std::size_t i = 0; i < b.uv.size(); ++i) {
        const double d = std::fabs(std::remainder(coordinate(b.uv[i]) - seam, period));
        if (d < best) best = d, start = i;
    }
    ParameterLoop ring;
    ring.outer = true;
    for (std::size_t i = 0; i < a.uv.size(); ++i) ring.points.push_back(a.points[i]), ring.uv.push_back(a.uv[i]);
    ring.points.push_back(a.points.front());
    ring.uv.push_back(shift(a.uv.front(), period));
    const double lift = seam + period - coordinate(b.uv[start]);
    const double offset = period * std::round(lift / period);
    const std::size_t n = b.uv.size();
    for (std::size_t k = 0; k <= n; ++k) {
        const std::size_t i = (start + n - k % n) % n;
        // Running backwards past b's first point continues at its last, one period back.
        const double d = (k > 0 && i >= start) ? offset - period : offset;
        ring.points.push_back(b.points[i]);
        ring.uv.push_back(shift(b.uv[i], d));
    }
    return ring;
}

}  // namespace

struct AdvancedFaceTessellator::State {
    const ItemContext& context;
    CurveReader curves;
    faces::EdgeSampler edges;
    std::unordered_map<EntityId, SharedSurface, ostrel_model::EntityIdHash> surfaces;
    uint64_t triangles = 0;  // made so far, bounded by the triangle budget

    explicit State(const ItemContext& c) : context(c), curves(c.curves()), edges(curves, c) {}

    Result<SharedSurface> surface(EntityId id) {
        if (auto found = surfaces.find(id); found != surfaces.end()) return found->second;
        SharedEntity entity = context.resolver.peek(id);
        if (!entity) return make_err(Error::not_found(id));
        auto read = read_surface(*entity, curves);
        if (read) surfaces[id] = read.value();
        return read;
    }
};

AdvancedFaceTessellator::AdvancedFaceTessellator(const ItemContext& context) : state_(std::make_unique<State>(context)) {}
AdvancedFaceTessellator::~AdvancedFaceTessellator() = default;

Result<LocalMesh> AdvancedFaceTessellator::tessellate(const DecodedEntity& face) {
    // A face on a surface (IfcFaceSurface, IfcAdvancedFace) names it; a plain IfcFace (bounded
    // by edge loops) lies on the plane of its outer loop.
    const bool plain = is_type(face.ifc_type(), "IfcFace");
    SharedSurface surface_held;
    bool same_sense = true;
    if (!plain) {
        auto surface_id = face.ref_at(1);
        if (!surface_id) return make_err(Error::missing("Missing FaceSurface", 1));
        auto read = state_->surface(*surface_id);
        if (!read) return make_err(std::move(read).error());
        surface_held = std::move(read).value();
        const ostrel_model::AttributeValue* sense_value = face.attribute(2);
        same_sense = !(sense_value && sense_value->as_bool() == false);
    }

    auto bounds = state_->edges.read_bounds(face);
    if (!bounds) return make_err(std::move(bounds).error());
    if (bounds.value().empty()) return make_err(Error::invalid_profile(kNoArea));
    for (const auto& loop : bounds.value())
        for (const Vec3& p : loop.points)
            if (!p.finite()) return make_err(Error::invalid_profile("Face bound has non-finite points"));

    // Into the parameters: the outer loop first, the others unwrapped near its start.
    std::vector<faces::FaceLoop>& face_loops = bounds.value();
    std::stable_partition(face_loops.begin(), face_loops.end(), [](const faces::FaceLoop& l) { return l.outer; });
    if (plain) {
        const std::vector<Vec3>& outer = face_loops.front().points;
        surface_held = plane_through(outer.front(), newell_normal(outer));
        if (!surface_held) return make_err(Error::invalid_profile(kNoArea));
    }
    const Surface& surface = *surface_held;
    std::vector<ParameterLoop> loops, round_u, round_v;
    for (auto& face_loop : face_loops) {
        const Point2* near = loops.empty() ? nullptr : &loops.front().uv.front();
        ParameterLoop loop = to_parameters(surface, std::move(face_loop), near);
        if (loop.winding_u != 0 && loop.winding_v == 0) round_u.push_back(std::move(loop));
        else if (loop.winding_v != 0 && loop.winding_u == 0) round_v.push_back(std::move(loop));
        else if (loop.winding_u == 0) loops.push_back(std::move(loop));
        else return make_err(Error::invalid_profile("Face bound goes round the surface both ways"));
    }
    for (auto* circling : {&round_u, &round_v}) {
        if (circling->empty()) continue;
        if (circling->size() != 2 || std::abs((*circling)[0].winding_u + (*circling)[0].winding_v) != 1 ||
            std::abs((*circling)[1].winding_u + (*circling)[1].winding_v) != 1)
            return make_err(Error::invalid_profile("Face bounds go round the surface unpaired"));
        const bool along_u = circling == &round_u;
        for (auto& loop : loops) loop.outer = false;
        loops.insert(loops.begin(), join_round_loops(std::move((*circling)[0]), std::move((*circling)[1]), along_u,
                                                     along_u ? surface.period_u() : surface.period_v()));
    }
    if (loops.empty()) return make_err(Error::invalid_profile(kNoArea));
    // Without a marked outer bound, the loop enclosing the most is outer.
    if (!loops.front().outer) {
        auto largest = std::max_element(loops.begin(), loops.end(), [](const ParameterLoop& x, const ParameterLoop& y) {
            return std::fabs(signed_area(x.uv)) < std::fabs(signed_area(y.uv));
        });
        std::iter_swap(loops.begin(), largest);
    }

    // Parameters scaled to lengths on the surface (radians of a cylinder times its radius), so
    // that the triangulation's shapes are the surface's shapes.
    double speed_u = 0, speed_v = 0, umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
    std::size_t count = 0;
    for (const auto& loop : loops)
        for (const Point2& uv : loop.uv) {
            umin = std::min(umin, uv.x), umax = std::max(umax, uv.x), vmin = std::min(vmin, uv.y), vmax = std::max(vmax, uv.y);
            Vec3 su, sv;
            surface.derivatives(uv.x, uv.y, su, sv);
            if (std::isfinite(su.length()) && std::isfinite(sv.length())) speed_u += su.length(), speed_v += sv.length(), ++count;
        }
    if (!std::isfinite(umin) || !std::isfinite(vmin) || !std::isfinite(umax) || !std::isfinite(vmax))
        return make_err(Error::invalid_profile("Face bound is not on its surface"));
    const double scale_u = count && speed_u > 0 ? speed_u / count : 1.0, scale_v = count && speed_v > 0 ? speed_v / count : 1.0;
    const double extent = std::max((umax - umin) * scale_u, (vmax - vmin) * scale_v);
    if (!(std::fabs(signed_area(loops.front().uv)) * scale_u * scale_v > 1e-9 * extent * extent))
        return make_err(Error::invalid_profile(kNoArea));

    std::vector<Point2> flat;
    std::vector<Vec3> positions;
    faces::Region region;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        std::vector<uint32_t> ring;
        for (std::size_t i = 0; i < loops[l].uv.size(); ++i) {
            ring.push_back(static_cast<uint32_t>(flat.size()));
            flat.push_back({loops[l].uv[i].x * scale_u, loops[l].uv[i].y * scale_v});
            positions.push_back(loops[l].points[i]);
        }
        if (l == 0) region.outer = std::move(ring);
        else region.holes.push_back(std::move(ring));
    }
    const Tessellation tessellation = state_->curves.tessellation();
    std::vector<double> grid_u = surface.lines_u(umin, umax, tessellation), grid_v = surface.lines_v(vmin, vmax, tessellation);
    for (double& u : grid_u) u *= scale_u;
    for (double& v : grid_v) v *= scale_v;
    const std::size_t boundary_points = flat.size();
    const uint64_t budget = state_->context.settings.triangle_budget;
    if (state_->triangles >= budget) return make_err(Error::invalid_parameter(reason::kBudget));
    auto triangles = faces::triangulate_region(flat, region, grid_u, grid_v, (budget - state_->triangles) / 2 + 1);
    if (!triangles) return make_err(std::move(triangles).error());
    if (triangles.value().coarse) state_->context.note("face grid not used: triangles from its bounds");

    // Back onto the surface: boundary points keep their edge positions, grid points are the
    // surface's; normals are the surface's, turned with the face's sense.
    LocalMesh mesh;
    const double sign = same_sense ? 1.0 : -1.0;
    std::vector<uint32_t> pole;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const double u = flat[i].x / scale_u, v = flat[i].y / scale_v;
        const Vec3 n = surface.normal(u, v) * sign;
        if (n.length() == 0) pole.push_back(static_cast<uint32_t>(i));
        mesh.add_vertex(i < boundary_points ? positions[i] : surface.point(u, v), n);
    }
    const auto& indices = triangles.value().indices;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (same_sense) mesh.add_triangle(indices[t], indices[t + 1], indices[t + 2]);
        else mesh.add_triangle(indices[t], indices[t + 2], indices[t + 1]);
    }
    state_->triangles += mesh.triangle_count();
    if (state_->triangles > budget) return make_err(Error::invalid_parameter(reason::kBudget));
    // Where the surface has no normal (a pole), the triangles around the point give it one.
    for (uint32_t p : pole) {
        Vec3 sum;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
            if (a == p || b == p || c == p) sum = sum + (mesh.positions[b] - mesh.positions[a]).cross(mesh.positions[c] - mesh.positions[a]);
        }
        const double length = sum.length();
        mesh.normals[p] = length > 0 && std::isfinite(length) ? sum * (1.0 / length) : Vec3{0, 0, 1};
    }
    return mesh;
}

Result<LocalMesh> tessellate_advanced_face(const DecodedEntity& face, const ItemContext& context) {
    AdvancedFaceTessellator tessellator(context);
    return tessellator.tessellate(face);
}

}  // namespace ostrel_geometry
