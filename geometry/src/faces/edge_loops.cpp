/*
 * Turns the bounds of a face into closed rings of 3-D points. read_bounds takes each bound to
 * loop_points, which strings together the points of its edges; edge_points supplies those from a
 * cache, and sample_edge makes them on the first request, going back to edge_points when an
 * oriented edge wraps another. Because an edge is sampled once per sampler and reversed only in
 * copies, two faces that share it get identical points. The point total and the nesting depth are
 * both bounded, and exceeding either is an error.
 */
#include "edge_loops.hpp"

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/type_match.hpp"

namespace ostrel_geometry::faces {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::SharedEntity;
using namespace detail;

namespace {

bool same_point(const Vec3& a, const Vec3& b) {
    // The tolerance grows with the largest coordinate of a but not below 1e-9: near the origin it
    // is 1e-9, at x = 5000 it is 5e-6. A NaN coordinate makes the test false, so such a point is
    // kept and can be rejected later.
    const double scale = std::max({1.0, std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
    return (a - b).length() <= 1e-9 * scale;
}

void append_points(std::vector<Vec3>& loop, const std::vector<Vec3>& points, bool reversed) {
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Vec3& p = reversed ? points[points.size() - 1 - k] : points[k];
        // Consecutive edges both carry their common vertex; the second copy is dropped here.
        if (loop.empty() || !same_point(loop.back(), p)) loop.push_back(p);
    }
}

// The flag at index (true when absent or unreadable).
bool flag_at(const DecodedEntity& entity, std::size_t index) {
    const ostrel_model::AttributeValue* value = entity.attribute(index);
    return !(value && value->as_bool() == false);
}

}  // namespace

// Items that are not references are skipped, but a reference that does not resolve fails the whole
// face. The result can be empty, which the caller has to check.
Result<std::vector<FaceLoop>> EdgeSampler::read_bounds(const DecodedEntity& face) {
    const auto* bounds = list_at(face, 0);
    if (!bounds) return make_err(Error::missing("Missing Bounds", 0));
    std::vector<FaceLoop> loops;
    for (const auto& item : *bounds) {
        auto bound_id = item.as_entity_ref();
        if (!bound_id) continue;
        SharedEntity bound = context_.resolver.peek(*bound_id);
        if (!bound) return make_err(Error::not_found(*bound_id));
        auto loop = required_ref(*bound, 0, "Missing Bound", context_.resolver);
        if (!loop) return make_err(std::move(loop).error());
        auto points = loop_points(*loop.value());
        if (!points) return make_err(std::move(points).error());
        if (points.value().size() < 3) continue;  // a vertex loop, or a loop that encloses nothing
        FaceLoop face_loop{std::move(points).value(), is_type(bound->ifc_type(), "IfcFaceOuterBound")};
        if (!flag_at(*bound, 1)) std::reverse(face_loop.points.begin(), face_loop.points.end());
        loops.push_back(std::move(face_loop));
    }
    return loops;
}

Result<std::vector<Vec3>> EdgeSampler::loop_points(const DecodedEntity& loop) {
    std::vector<Vec3> points;
    if (is_type(loop.ifc_type(), "IfcPolyLoop")) {
        const auto* polygon = list_at(loop, 0);
        if (!polygon) return make_err(Error::missing("Missing Polygon", 0));
        for (const auto& item : *polygon) {
            auto p = point_of(item, context_.resolver);
            if (!p) return make_err(Error::invalid_parameter("Poly loop point is not a point"));
            if (points.empty() || !same_point(points.back(), *p)) points.push_back(*p);
        }
    } else if (is_type(loop.ifc_type(), "IfcEdgeLoop")) {
        const auto* edges = list_at(loop, 0);
        if (!edges) return make_err(Error::missing("Missing EdgeList", 0));
        for (const auto& item : *edges) {
            auto id = item.as_entity_ref();
            if (!id) continue;
            SharedEntity oriented = context_.resolver.peek(*id);
            if (!oriented) return make_err(Error::not_found(*id));
            // An IfcOrientedEdge runs its EdgeElement forwards or backwards; any other edge
            // stands for itself.
            const bool is_oriented = is_type(oriented->ifc_type(), "IfcOrientedEdge");
            auto element = is_oriented ? oriented->ref_at(2) : std::optional<EntityId>(*id);
            if (!element) return make_err(Error::missing("Missing EdgeElement", 2));
            auto edge = edge_points(*element);
            if (!edge) return make_err(std::move(edge).error());
            // The direction is applied while appending, so the cached points stay in the edge's
            // own order for the next face.
            append_points(points, *edge.value(), is_oriented && !flag_at(*oriented, 3));
        }
    } else if (!is_type(loop.ifc_type(), "IfcVertexLoop")) {
        return make_err(Error::unsupported("Loop type " + loop.ifc_type().debug_name()));
    }
    // Rings are closed implicitly: the last edge ends where the first began, and that repeated
    // point would give a side of no length.
    if (points.size() > 1 && same_point(points.front(), points.back())) points.pop_back();
    return points;
}

// The result points into the cache, so callers copy or read it and must not change it.
Result<const std::vector<Vec3>*> EdgeSampler::edge_points(EntityId id) {
    if (auto found = edges_.find(id); found != edges_.end()) return &found->second;
    SharedEntity edge = context_.resolver.peek(id);
    if (!edge) return make_err(Error::not_found(id));
    // An edge is cached only after it is sampled, so oriented edges that refer to each other in a
    // circle would recurse without end but for this depth limit.
    if (!curves_.enter()) return make_err(Error::invalid_parameter("Edge nesting too deep"));
    auto points = sample_edge(*edge);
    // Leaves before the error check, so that a failed edge does not keep a nesting level occupied.
    curves_.leave();
    if (!points) return make_err(std::move(points).error());
    points_ += points.value().size();
    if (points_ > context_.settings.triangle_budget) return make_err(Error::invalid_parameter(reason::kBudget));
    return &(edges_[id] = std::move(points).value());
}

Result<std::vector<Vec3>> EdgeSampler::sample_edge(const DecodedEntity& edge) {
    auto vertex = [&](std::size_t index) -> std::optional<Vec3> {
        auto id = edge.ref_at(index);
        if (!id) return std::nullopt;
        SharedEntity v = context_.resolver.peek(*id);
        if (!v) return std::nullopt;
        if (auto point_id = v->ref_at(0)) {
            SharedEntity p = context_.resolver.peek(*point_id);
            if (p && list_at(*p, 0)) return coordinates(*p->attribute(0));
        }
        return std::nullopt;
    };
    // An oriented edge as the element of another runs the inner edge its own way.
    if (is_type(edge.ifc_type(), "IfcOrientedEdge")) {
        auto element = edge.ref_at(2);
        if (!element) return make_err(Error::missing("Missing EdgeElement", 2));
        auto inner = edge_points(*element);
        if (!inner) return make_err(std::move(inner).error());
        // A copy, since reversing in place would turn the inner edge round for its other users.
        std::vector<Vec3> points = *inner.value();
        if (!flag_at(edge, 3)) std::reverse(points.begin(), points.end());
        return points;
    }
    const std::optional<Vec3> start = vertex(0), end = vertex(1);
    auto straight = [&]() -> Result<std::vector<Vec3>> {
        if (!start || !end) return make_err(Error::missing("Missing edge vertex", start ? 1 : 0));
        return std::vector<Vec3>{*start, *end};
    };
    if (!is_type(edge.ifc_type(), "IfcEdgeCurve")) return straight();

    auto geometry = edge.ref_at(2);
    if (!geometry) return make_err(Error::missing("Missing EdgeGeometry", 2));
    auto read = curves_.read(*geometry);
    if (!read) {
        // Only an unsupported curve type with both vertices known falls back to a straight edge;
        // other read errors are passed on.
        if (read.error().kind != Error::Kind::UnsupportedType || !start || !end) return make_err(std::move(read).error());
        context_.note("edge curve not read: straight edge used");
        return straight();
    }
    const Curve& curve = *read.value();
    const bool same_sense = flag_at(edge, 3);
    // A missing vertex is replaced by the curve's own end, swapped when the edge runs against the
    // curve.
    double t0 = start ? curve.parameter_of(*start) : (same_sense ? curve.start() : curve.end());
    double t1 = end ? curve.parameter_of(*end) : (same_sense ? curve.end() : curve.start());
    const bool closed = start && end && (edge.ref_at(0) == edge.ref_at(1) || same_point(*start, *end));
    if (const double period = curve.period(); period > 0) {
        // Round a closed curve from the start vertex, the way SameSense says, to the end vertex
        // (once round when they are the same).
        double d = closed ? 0.0 : std::fmod(t1 - t0, period);
        // fmod keeps the sign of t1 - t0, so d may point the wrong way. With period 360, t0 = 300
        // and t1 = 60, d is -240: forwards it becomes 120 and t1 = 420, across the seam; backwards
        // it stays -240. A d of about zero becomes a full turn either way.
        if (same_sense) {
            if (d <= 1e-12 * period) d += period;
        } else if (d >= -1e-12 * period) {
            d -= period;
        }
        t1 = t0 + d;
    } else if (closed) {
        // Both vertices give about the same parameter here, which would leave no range to sample,
        // so the whole curve is taken.
        t0 = same_sense ? curve.start() : curve.end();
        t1 = same_sense ? curve.end() : curve.start();
    }
    CurveSampler sampler(curves_.tessellation(), curves_.point_budget());
    curve.sample(t0, t1, sampler);
    if (sampler.exhausted()) return make_err(Error::invalid_parameter("Curve has too many points"));
    std::vector<Vec3> points = std::move(sampler.points());
    for (const Vec3& p : points)
        if (!p.finite()) return make_err(Error::invalid_parameter("Curve has non-finite points"));
    // Without samples the vertices alone make the edge, and it fails if either is missing.
    if (points.empty()) return straight();
    // The vertices are where neighbouring edges meet: they take their exact positions.
    if (start) points.front() = *start;
    if (end) {
        // A single sample already holds the start, so the end is added rather than written over
        // it.
        if (points.size() == 1) points.push_back(*end);
        else points.back() = *end;
    }
    return points;
}

}  // namespace ostrel_geometry::faces
