/*
 * Fills the inside of a trimmed region with grid-cell triangles and the strip left up to the rings
 * with edge-flipped ones. triangulate_region drives the work: ring segments block and classify the
 * cells of a CellGrid, the outlines of the kept cells become rings of appended points, and those
 * rings go to clip_and_flip, which runs triangulate_rings and then flip_to_delaunay. Rings and
 * triangles hold indices into one shared point list, so parts triangulated separately meet at the
 * same vertices. If the grid work fails, the appended points are cut off again and the rings are
 * triangulated alone.
 */
#include "parameter_region.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "manifold/polygon.h"
#include "ostrel/geometry/triangulator.hpp"

namespace ostrel_geometry::faces {

namespace {

// Returned by locate for a coordinate beyond the grid lines; block_around tests for it and then
// blocks nothing.
constexpr uint32_t kNone = UINT32_MAX;

// The key is directed: 1 -> 2 and 2 -> 1 differ. Two triangles wound the same way hold their
// common edge in opposite directions, so looking up the reversed key finds the neighbour.
uint64_t edge_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

// Positive when o, a, b turn counter-clockwise, negative when clockwise, zero when they lie on one
// line.
double cross(const Point2& o, const Point2& a, const Point2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Even-odd rule.
bool inside_ring(const std::vector<Point2>& points, const std::vector<uint32_t>& ring, const Point2& p) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point2& a = points[ring[i]];
        const Point2& b = points[ring[j]];
        // The half-open comparison counts a vertex at the height of p for one side only and skips
        // horizontal edges, so the division by b.y - a.y cannot be by zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

// Signed area by the shoelace formula: the unit square gives 1 counter-clockwise and -1 clockwise.
// Callers use the sign to tell the direction of a ring.
double ring_area(const std::vector<Point2>& points, const std::vector<uint32_t>& ring) {
    double area = 0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        area += points[ring[j]].x * points[ring[i]].y - points[ring[i]].x * points[ring[j]].y;
    return area / 2;
}

// The cell i with lines[i] <= x < lines[i + 1]; kNone outside.
uint32_t locate(const std::vector<double>& lines, double x) {
    // Written with negated comparisons so that a NaN coordinate also counts as outside.
    if (!(x >= lines.front()) || !(x <= lines.back())) return kNone;
    auto it = std::upper_bound(lines.begin(), lines.end(), x);
    const auto i = static_cast<std::size_t>(it - lines.begin());
    return static_cast<uint32_t>(std::min(i == 0 ? 0 : i - 1, lines.size() - 2));
}

// Puts the ring points that the fast ear clipper dropped (those on a straight run of their ring)
// back into the triangle on the edge that skipped them, as a fan from its third corner.
void restore_dropped_points(const std::vector<const std::vector<uint32_t>*>& rings, std::vector<uint32_t>& triangles) {
    // Points that occur in some triangle. A ring point that is not here was dropped and needs to
    // be put back.
    std::unordered_set<uint32_t> kept(triangles.begin(), triangles.end());
    std::unordered_map<uint64_t, std::size_t> corner;  // directed edge -> the corner it starts from
    auto index = [&](std::size_t t) {
        for (std::size_t k = 0; k < 3; ++k) corner[edge_key(triangles[t + k], triangles[t + (k + 1) % 3])] = t + k;
    };
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) index(t);
    std::vector<uint32_t> run;
    for (const auto* ring : rings) {
        const std::size_t n = ring->size();
        std::size_t first = 0;
        while (first < n && !kept.count((*ring)[first])) ++first;
        // No point of this ring is in a triangle, so there is no edge that its points could be
        // inserted on.
        if (first == n) continue;
        run.clear();
        // Starts after a kept point and goes once round to that same point, so a run of dropped
        // points that wraps past the end of the ring is closed too.
        for (std::size_t step = 1; step <= n; ++step) {
            const uint32_t b = (*ring)[(first + step) % n];
            if (!kept.count(b)) {
                run.push_back(b);
                continue;
            }
            // The kept point just before the run. With first = 0 and points 1 and 2 dropped, b is
            // reached at step 3 with a run of 2, which gives index 0.
            const uint32_t a = (*ring)[(first + step - run.size() - 1) % n];
            // The triangle holds the edge a -> b, or b -> a where the ring runs clockwise.
            auto found = corner.find(edge_key(a, b));
            const bool forwards = found != corner.end();
            if (!forwards) found = corner.find(edge_key(b, a));
            // a equals b when the ring has a single kept point; there is then no edge to split. A
            // run whose edge is found in neither direction is left out as well.
            if (!run.empty() && a != b && found != corner.end()) {
                const std::size_t t = found->second / 3 * 3, k = found->second - t;
                const uint32_t from = triangles[t + k], to = triangles[t + (k + 1) % 3], apex = triangles[t + (k + 2) % 3];
                // The edge from -> to ceases to exist and the two edges at the apex may move to
                // other triangles, so the old entries go before index writes the new ones. A later
                // run may have to split one of these new triangles.
                for (std::size_t e = 0; e < 3; ++e) corner.erase(edge_key(triangles[t + e], triangles[t + (e + 1) % 3]));
                // The triangle runs against the ring here, so the run is turned to lead from its
                // first corner to its second and the winding is kept.
                if (!forwards) std::reverse(run.begin(), run.end());
                uint32_t previous = from;
                // A run r1, r2 on the edge from -> to yields the triangles (from, r1, apex), (r1,
                // r2, apex) and (r2, to, apex). The first overwrites the old triangle and the
                // others are appended.
                for (std::size_t r = 0; r <= run.size(); ++r) {
                    const uint32_t next = r < run.size() ? run[r] : to;
                    const std::size_t slot = r == 0 ? t : triangles.size();
                    if (r > 0) triangles.resize(slot + 3);
                    triangles[slot] = previous, triangles[slot + 1] = next, triangles[slot + 2] = apex;
                    index(slot);
                    previous = next;
                }
                // Another ring that holds the same points must see them as present, or it would
                // insert them again.
                kept.insert(run.begin(), run.end());
            }
            run.clear();
        }
    }
}

// Triangulates one polygon with holes given as point indices; triangles in point indices. Every
// ring point is kept, also where it lies on a straight run of its ring: on a surface each is a
// vertex that the neighbouring face shares (a circle round a cylinder is a straight line in its
// parameters). Manifold's triangulator keeps them all and copes with touching rings, but its
// work grows with the square of the points; past kRobustPoints the fast ear clipper runs and the
// points it dropped are put back.
constexpr std::size_t kRobustPoints = 8192;

Result<std::vector<uint32_t>> triangulate_rings(const std::vector<Point2>& points, const std::vector<uint32_t>& outer,
                                       const std::vector<const std::vector<uint32_t>*>& holes) {
    std::vector<const std::vector<uint32_t>*> rings{&outer};
    for (const auto* hole : holes)
        if (hole->size() >= 3) rings.push_back(hole);
    if (outer.size() < 3) return make_err(Error::triangulation("Face boundary has fewer than 3 points"));
    std::size_t total = 0;
    for (const auto* ring : rings) total += ring->size();
    std::vector<uint32_t> out;
    if (total <= kRobustPoints) {
        manifold::PolygonsIdx polygons;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            manifold::SimplePolygonIdx polygon;
            polygon.reserve(rings[r]->size());
            // The point index travels with the position, so the triangles come back in point
            // indices and need no mapping.
            for (uint32_t id : *rings[r]) polygon.push_back({manifold::vec2(points[id].x, points[id].y), static_cast<int>(id)});
            // Outer rings counter-clockwise, holes clockwise: that is how the triangulator tells them apart.
            if ((ring_area(points, *rings[r]) < 0) != (r > 0)) std::reverse(polygon.begin(), polygon.end());
            polygons.push_back(std::move(polygon));
        }
        for (const auto& triangle : manifold::TriangulateIdx(polygons))
            for (int k = 0; k < 3; ++k) out.push_back(static_cast<uint32_t>(triangle[k]));
    } else {
        std::vector<double> coords;
        std::vector<uint32_t> ids, starts;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            // Holes are marked by their first vertex, counted in points and not in coordinates: an
            // outer ring of 4 points followed by a hole gives a start of 4.
            if (r > 0) starts.push_back(static_cast<uint32_t>(ids.size()));
            for (uint32_t id : *rings[r]) coords.push_back(points[id].x), coords.push_back(points[id].y), ids.push_back(id);
        }
        auto triangles = triangulate_polygon(coords, starts);
        if (!triangles) return make_err(Error::triangulation(triangles.error()));
        out.reserve(triangles.value().size());
        // The clipper numbers vertices by their place in the joined rings; ids turns that back
        // into point indices. This has to happen before the dropped points are restored, since the
        // rings are in point indices.
        for (uint32_t i : triangles.value()) out.push_back(ids[i]);
        restore_dropped_points(rings, out);
    }
    if (out.empty()) return make_err(Error::triangulation("Face boundary encloses nothing"));
    return out;
}

// Includes the closing edge from the last point to the first.
void add_ring_edges(const std::vector<uint32_t>& ring, std::vector<std::pair<uint32_t, uint32_t>>& edges) {
    for (std::size_t i = 0; i < ring.size(); ++i) edges.emplace_back(ring[i], ring[(i + 1) % ring.size()]);
}

// The edges of the outer ring and of the holes are passed as fixed, because flipping one would cut
// across the boundary that the adjoining part of the mesh relies on.
Result<std::vector<uint32_t>> clip_and_flip(const std::vector<Point2>& points, const std::vector<uint32_t>& outer,
                                            const std::vector<const std::vector<uint32_t>*>& holes) {
    auto triangles = triangulate_rings(points, outer, holes);
    if (!triangles) return triangles;
    std::vector<std::pair<uint32_t, uint32_t>> fixed;
    add_ring_edges(outer, fixed);
    for (const auto* hole : holes) add_ring_edges(*hole, fixed);
    flip_to_delaunay(points, triangles.value(), fixed);
    return triangles;
}

// The grid's cells: which lie wholly inside the region, clear of its rings by a cell.
class CellGrid {
public:
    // Keeps references to the line lists, which must outlive the grid and hold at least two lines
    // each. The calls build on each other: block_segment for the ring segments, then classify,
    // then remove_pinches, and only then outlines.
    CellGrid(const std::vector<double>& u, const std::vector<double>& v)
        : u_(u), v_(v), nu_(u.size() - 1), nv_(v.size() - 1), blocked_(nu_ * nv_, 0), inside_(nu_ * nv_, 0) {}

    std::size_t nu() const { return nu_; }
    std::size_t nv() const { return nv_; }
    // Indices past the grid read as not inside, so callers may ask for the neighbour i + 1 or j +
    // 1 of a border cell.
    bool inside(std::size_t i, std::size_t j) const { return i < nu_ && j < nv_ && inside_[j * nu_ + i]; }

    // Blocks the cells a segment passes through and their neighbours.
    void block_segment(const Point2& p, const Point2& q) {
        // Positions along the segment, from 0 at p to 1 at q, where it meets a grid line. Between
        // two successive cuts it stays in one cell, so the midpoint names that cell. From x = 0.5
        // to 1.5 with a line at 1 the cut is 0.5, and the midpoints x = 0.75 and 1.25 fall in
        // cells 0 and 1.
        std::vector<double> cuts{0.0, 1.0};
        auto add_cuts = [&](const std::vector<double>& lines, double a, double b) {
            // A segment parallel to these lines crosses none of them, and the division below would
            // be by zero.
            if (a == b) return;
            const double lo = std::min(a, b), hi = std::max(a, b);
            for (auto it = std::lower_bound(lines.begin(), lines.end(), lo); it != lines.end() && *it <= hi; ++it)
                cuts.push_back((*it - a) / (b - a));
        };
        add_cuts(u_, p.x, q.x);
        add_cuts(v_, p.y, q.y);
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const double t = (cuts[k] + cuts[k + 1]) / 2;
            block_around(locate(u_, p.x + (q.x - p.x) * t), locate(v_, p.y + (q.y - p.y) * t));
        }
    }

    // Cells not blocked whose centre lies inside the rings (even-odd over all their segments).
    void classify(const std::vector<std::pair<Point2, Point2>>& segments) {
        std::vector<double> crossings;
        for (std::size_t j = 0; j < nv_; ++j) {
            // One horizontal line through the row's centres serves the whole row. With crossings
            // at 1.2 and 4.8 and cells of width 1 from 0, the centres 1.5 to 4.5 have one crossing
            // to their left and are inside, while 5.5 has two and is outside.
            const double vc = (v_[j] + v_[j + 1]) / 2;
            crossings.clear();
            for (const auto& [p, q] : segments)
                if ((p.y > vc) != (q.y > vc)) crossings.push_back(p.x + (vc - p.y) * (q.x - p.x) / (q.y - p.y));
            std::sort(crossings.begin(), crossings.end());
            // Carried from cell to cell: the centres ascend and the crossings are sorted, so the
            // count only grows along the row.
            std::size_t passed = 0;
            for (std::size_t i = 0; i < nu_; ++i) {
                const double uc = (u_[i] + u_[i + 1]) / 2;
                while (passed < crossings.size() && crossings[passed] < uc) ++passed;
                inside_[j * nu_ + i] = !blocked_[j * nu_ + i] && (passed % 2 == 1);
            }
        }
    }

    // Two cells meeting only at a corner would make their outline touch itself: one goes. False
    // when that does not settle within a bound (the grid is then not used).
    bool remove_pinches() {
        // Taking a cell away can leave two others touching at a corner, so the passes repeat until
        // one changes nothing. Cells are only removed, so those that remain still keep their
        // distance from the rings.
        for (int pass = 0; pass < 256; ++pass) {
            bool changed = false;
            for (std::size_t j = 0; j + 1 < nv_; ++j)
                for (std::size_t i = 0; i + 1 < nu_; ++i) {
                    const bool a = inside(i, j), b = inside(i + 1, j), c = inside(i, j + 1), d = inside(i + 1, j + 1);
                    // Of the diagonal pair, the cell in the upper row goes. outlines depends on
                    // this, as it can store just one outgoing edge for a grid vertex and a pinched
                    // vertex would need two.
                    if (a && d && !b && !c) inside_[(j + 1) * nu_ + i + 1] = 0, changed = true;
                    if (b && c && !a && !d) inside_[(j + 1) * nu_ + i] = 0, changed = true;
                }
            if (!changed) return true;
        }
        return false;
    }

    std::size_t vertex_id(std::size_t i, std::size_t j) const { return j * (nu_ + 1) + i; }
    // The inverse of vertex_id: a row of vertices is one longer than a row of cells.
    Point2 vertex(std::size_t id) const { return {u_[id % (nu_ + 1)], v_[id / (nu_ + 1)]}; }

    // The outlines of the inside cells as cycles of grid vertex ids: counter-clockwise around
    // each group of cells, clockwise around the gaps inside a group.
    std::vector<std::vector<std::size_t>> outlines() const {
        // For a grid vertex, the vertex that follows it on an outline, or SIZE_MAX if no outline
        // leaves it.
        std::vector<std::size_t> next((nu_ + 1) * (nv_ + 1), SIZE_MAX);
        for (std::size_t j = 0; j < nv_; ++j)
            for (std::size_t i = 0; i < nu_; ++i) {
                // A cell adds its sides that face a cell not inside, directed counter-clockwise
                // about itself; sides between two inside cells cancel out. A lone cell (0, 0) in a
                // grid 3 cells wide gives the cycle 0, 1, 5, 4.
                if (!inside(i, j)) continue;
                if (j == 0 || !inside(i, j - 1)) next[vertex_id(i, j)] = vertex_id(i + 1, j);
                if (!inside(i + 1, j)) next[vertex_id(i + 1, j)] = vertex_id(i + 1, j + 1);
                if (!inside(i, j + 1)) next[vertex_id(i + 1, j + 1)] = vertex_id(i, j + 1);
                if (i == 0 || !inside(i - 1, j)) next[vertex_id(i, j + 1)] = vertex_id(i, j);
            }
        std::vector<std::vector<std::size_t>> cycles;
        for (std::size_t start = 0; start < next.size(); ++start) {
            if (next[start] == SIZE_MAX) continue;
            std::vector<std::size_t> cycle;
            for (std::size_t v = start; next[v] != SIZE_MAX && cycle.size() <= next.size();) {
                cycle.push_back(v);
                const std::size_t w = next[v];
                // Using up the edge ends the walk when it returns to its start and keeps the outer
                // loop from tracing the same cycle again.
                next[v] = SIZE_MAX;
                v = w;
            }
            cycles.push_back(std::move(cycle));
        }
        return cycles;
    }

private:
    // Marks the cell and its up to eight neighbours, clamped at the borders. The tests for 0 are
    // needed because the indices are unsigned.
    void block_around(uint32_t i, uint32_t j) {
        if (i == kNone || j == kNone) return;
        for (std::size_t b = j == 0 ? 0 : j - 1; b <= std::min<std::size_t>(j + 1, nv_ - 1); ++b)
            for (std::size_t a = i == 0 ? 0 : i - 1; a <= std::min<std::size_t>(i + 1, nu_ - 1); ++a) blocked_[b * nu_ + a] = 1;
    }

    const std::vector<double>& u_;
    const std::vector<double>& v_;
    std::size_t nu_, nv_;
    std::vector<uint8_t> blocked_, inside_;
};

}  // namespace

void flip_to_delaunay(const std::vector<Point2>& points, std::vector<uint32_t>& triangles,
                      const std::vector<std::pair<uint32_t, uint32_t>>& fixed) {
    std::unordered_set<uint64_t> constrained;
    // Stored in both directions because a queued edge may come from either of its triangles.
    for (const auto& [a, b] : fixed) constrained.insert(edge_key(a, b)), constrained.insert(edge_key(b, a));
    // Each directed edge to the triangle corner it starts from (3 t + k).
    std::unordered_map<uint64_t, std::size_t> corner;
    auto index = [&](std::size_t t) {
        for (std::size_t k = 0; k < 3; ++k) corner[edge_key(triangles[t + k], triangles[t + (k + 1) % 3])] = t + k;
    };
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) index(t);
    std::vector<std::pair<uint32_t, uint32_t>> pending;
    // An inner edge occurs once in each direction, so taking just the direction from the smaller
    // to the larger index queues it once.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (std::size_t k = 0; k < 3; ++k)
            if (triangles[t + k] < triangles[t + (k + 1) % 3]) pending.emplace_back(triangles[t + k], triangles[t + (k + 1) % 3]);
    // Lawson's flips end for exact arithmetic; the bound guards against rounding cycles.
    std::size_t budget = 20 * pending.size() + 1000;
    while (!pending.empty() && budget-- > 0) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (constrained.count(edge_key(a, b))) continue;
        auto first = corner.find(edge_key(a, b)), second = corner.find(edge_key(b, a));
        // Either the edge has a triangle on one side only, or an earlier flip removed it while it
        // was still queued.
        if (first == corner.end() || second == corner.end()) continue;
        // Rounds the corner number down to the start of its triangle: corner 7 lies in the
        // triangle starting at 6. The corner two places on from the edge's start is the one
        // opposite the edge.
        const std::size_t t1 = first->second / 3 * 3, t2 = second->second / 3 * 3;
        const uint32_t c = triangles[t1 + (first->second - t1 + 2) % 3];
        const uint32_t d = triangles[t2 + (second->second - t2 + 2) % 3];
        const Point2 &pa = points[a], &pb = points[b], &pc = points[c], &pd = points[d];
        // d inside the circle through a, b, c (counter-clockwise)?
        const double adx = pa.x - pd.x, ady = pa.y - pd.y, bdx = pb.x - pd.x, bdy = pb.y - pd.y, cdx = pc.x - pd.x, cdy = pc.y - pd.y;
        const double ad = adx * adx + ady * ady, bd = bdx * bdx + bdy * bdy, cd = cdx * cdx + cdy * cdy;
        const double det = adx * (bdy * cd - bd * cdy) - ady * (bdx * cd - bd * cdx) + ad * (bdx * cdy - bdy * cdx);
        // The determinant has the dimension of a length to the fourth power, as has scale squared,
        // so the tolerance is relative. Four points on one circle give about zero and stay as they
        // are, instead of flipping back and forth.
        const double scale = std::max({ad, bd, cd});
        // With a = (0, 0), b = (4, 0), c = (2, 1) and d = (2, -1) the determinant is 24, so the
        // edge a-b of length 4 gives way to c-d of length 2.
        if (!(det > 1e-9 * scale * scale)) continue;
        // Only a convex quadrilateral can be flipped.
        if (!(cross(pc, pd, pa) < 0 && cross(pc, pd, pb) > 0)) continue;
        corner.erase(first);
        corner.erase(edge_key(b, a));
        // The outer edges b -> c and a -> d change triangles in the flip, so the entries of both
        // triangles are cleared before index records the new corners.
        for (std::size_t k = 0; k < 3; ++k) {
            corner.erase(edge_key(triangles[t1 + k], triangles[t1 + (k + 1) % 3]));
            corner.erase(edge_key(triangles[t2 + k], triangles[t2 + (k + 1) % 3]));
        }
        // The quadrilateral a, d, b, c is split along c-d instead of a-b; both new triangles stay
        // counter-clockwise.
        triangles[t1] = a, triangles[t1 + 1] = d, triangles[t1 + 2] = c;
        triangles[t2] = d, triangles[t2 + 1] = b, triangles[t2 + 2] = c;
        index(t1);
        index(t2);
        // The four sides now face a different opposite corner, so they have to be tested again.
        pending.emplace_back(a, d);
        pending.emplace_back(d, b);
        pending.emplace_back(b, c);
        pending.emplace_back(c, a);
    }
}

Result<RegionTriangles> triangulate_region(std::vector<Point2>& points, const Region& region, const std::vector<double>& grid_u,
                                           const std::vector<double>& grid_v, std::size_t max_cells) {
    std::vector<const std::vector<uint32_t>*> trim_holes;
    for (const auto& hole : region.holes)
        if (hole.size() >= 3) trim_holes.push_back(&hole);
    // Triangulates from the rings alone. The flag is false where no grid was given or no cell fits
    // inside, and true where the grid was tried and had to be given up.
    auto coarse = [&](bool fell_back) -> Result<RegionTriangles> {
        auto triangles = clip_and_flip(points, region.outer, trim_holes);
        if (!triangles) return make_err(std::move(triangles).error());
        return RegionTriangles{std::move(triangles).value(), fell_back};
    };
    if (region.outer.size() < 3) return make_err(Error::invalid_profile("Face boundary has fewer than 3 points"));
    if (grid_u.size() < 2 || grid_v.size() < 2) return coarse(false);
    const std::size_t nu = grid_u.size() - 1, nv = grid_v.size() - 1;
    // Dividing avoids an overflow of nu * nv. With max_cells 100 and nv 7 the limit is 14, so 14
    // columns (98 cells) pass and 15 (105 cells) do not.
    if (nu > max_cells / nv) return make_err(Error::invalid_parameter("Face grid exceeds the triangle budget"));

    std::vector<std::pair<Point2, Point2>> segments;
    auto add_segments = [&](const std::vector<uint32_t>& ring) {
        for (std::size_t i = 0; i < ring.size(); ++i) segments.emplace_back(points[ring[i]], points[ring[(i + 1) % ring.size()]]);
    };
    add_segments(region.outer);
    for (const auto* hole : trim_holes) add_segments(*hole);

    CellGrid grid(grid_u, grid_v);
    for (const auto& [p, q] : segments) grid.block_segment(p, q);
    grid.classify(segments);
    if (!grid.remove_pinches()) return coarse(true);

    // Grid corners become points as the outlines and the cells ask for them.
    std::unordered_map<std::size_t, uint32_t> corner_point;
    // A grid corner gets one point index however often it is asked for, which is what joins the
    // cells to the triangles around them without a crack.
    auto point_of = [&](std::size_t id) {
        auto [it, added] = corner_point.emplace(id, static_cast<uint32_t>(points.size()));
        if (added) points.push_back(grid.vertex(id));
        return it->second;
    };
    // Points from here on are grid corners added below. Each fallback cuts the list back to this
    // length so that no unused points stay behind.
    const std::size_t original = points.size();
    std::vector<std::vector<uint32_t>> groups, gaps;  // outlines around cells, and around holes among them
    for (const auto& cycle : grid.outlines()) {
        std::vector<uint32_t> ring;
        ring.reserve(cycle.size());
        for (std::size_t id : cycle) ring.push_back(point_of(id));
        // A positive area means an outline around cells. The others run clockwise around a gap and
        // are reversed, since a gap is used as an outer ring.
        if (ring_area(points, ring) > 0) groups.push_back(std::move(ring));
        else gaps.push_back(std::vector<uint32_t>(ring.rbegin(), ring.rend()));
    }
    // The region is too narrow for a cell clear of its rings, which is an ordinary case and not
    // reported as a fallback.
    if (groups.empty()) {
        points.resize(original);
        return coarse(false);
    }

    RegionTriangles out;
    // Each gap among the cells is a polygon of its own, with the trim holes and groups inside it.
    std::vector<bool> placed_hole(trim_holes.size(), false), placed_group(groups.size(), false);
    for (const auto& gap : gaps) {
        std::vector<const std::vector<uint32_t>*> inner;
        // Testing one point is enough for a hole, as blocked cells keep the rings from crossing an
        // outline. The placed flags hand a hole or group to one polygon at most.
        for (std::size_t h = 0; h < trim_holes.size(); ++h)
            if (!placed_hole[h] && inside_ring(points, gap, points[trim_holes[h]->front()])) placed_hole[h] = true, inner.push_back(trim_holes[h]);
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (!placed_group[g] && inside_ring(points, gap, points[groups[g].front()])) placed_group[g] = true, inner.push_back(&groups[g]);
        auto triangles = clip_and_flip(points, gap, inner);
        if (!triangles) {
            points.resize(original);
            return coarse(true);
        }
        out.indices.insert(out.indices.end(), triangles.value().begin(), triangles.value().end());
    }
    std::vector<const std::vector<uint32_t>*> band_holes;
    // What no gap took lies between the outer ring and the cells and is cut out of that band.
    for (std::size_t h = 0; h < trim_holes.size(); ++h)
        if (!placed_hole[h]) band_holes.push_back(trim_holes[h]);
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (!placed_group[g]) band_holes.push_back(&groups[g]);
    auto band = clip_and_flip(points, region.outer, band_holes);
    if (!band) {
        points.resize(original);
        return coarse(true);
    }
    out.indices.insert(out.indices.end(), band.value().begin(), band.value().end());

    // Cells need no flipping: the corners of a rectangle lie on one circle, so either diagonal is
    // Delaunay. Corners on an outline reuse their points, and inner ones are added here.
    for (std::size_t j = 0; j < grid.nv(); ++j)
        for (std::size_t i = 0; i < grid.nu(); ++i) {
            if (!grid.inside(i, j)) continue;
            const uint32_t a = point_of(grid.vertex_id(i, j)), b = point_of(grid.vertex_id(i + 1, j)),
                           c = point_of(grid.vertex_id(i + 1, j + 1)), d = point_of(grid.vertex_id(i, j + 1));
            out.indices.insert(out.indices.end(), {a, b, c, a, c, d});
        }
    return out;
}

}  // namespace ostrel_geometry::faces
