/*
 * Cuts a polygon with holes into triangles by ear clipping. The loops become rings of linked
 * nodes, holes are joined to the outer ring through bridges, and corners are then cut off one at a
 * time. A ring without an ear goes through filtering, local repair and splitting along a diagonal.
 * The searches add to one work counter, and passing its limit makes the run fail instead of going
 * on. At the end the area of the triangles is compared with that of the input.
 */
#include "ostrel/geometry/triangulator.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace ostrel_geometry {
namespace {

// A vertex in a ring: prev and next are not null once linked, while the z list ends in null on
// both sides and is filled by build_z_index. After split() several nodes can carry the same input
// index.
struct Node {
    uint32_t index;  // point index in the input
    double x, y;
    Node* prev = nullptr;
    Node* next = nullptr;
    uint32_t z = 0;  // z-order key
    Node* prev_z = nullptr;
    Node* next_z = nullptr;
};

// Twice the signed area of a, b, c: positive for a left turn. (0, 0), (1, 0), (1, 1) gives 1.
double cross(const Node* a, const Node* b, const Node* c) {
    return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

bool same_point(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }

// b lies on the line through a and c to within rounding (the sine of its turn under 1e-10): a
// triangle there would be a sliver whose facing is noise once its corners are rounded to float.
bool flat(const Node* a, const Node* b, const Node* c) {
    // turn is |ab| |bc| times the sine, so comparing squares avoids the roots: 1e-20 is 1e-10
    // squared. With <=, a side of no length counts as flat too.
    const double turn = cross(a, b, c);
    const double ab2 = (b->x - a->x) * (b->x - a->x) + (b->y - a->y) * (b->y - a->y);
    const double cb2 = (c->x - b->x) * (c->x - b->x) + (c->y - b->y) * (c->y - b->y);
    return turn * turn <= 1e-20 * ab2 * cb2;
}

bool inside_triangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
    // Counter-clockwise triangle; points on an edge count as inside.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax) >= 0 && (cx - bx) * (py - by) - (cy - by) * (px - bx) >= 0 &&
           (ax - cx) * (py - cy) - (ay - cy) * (px - cx) >= 0;
}

int sign(double v) { return (v > 0) - (v < 0); }

// Point in triangle for either orientation, edges included.
bool inside_either(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
    double d1 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    double d2 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
    double d3 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// A bounding-box test, which settles the matter only for three points already known to be in line.
bool on_segment(const Node* p, const Node* q, const Node* r) {
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
           q->y >= std::min(p->y, r->y);
}

bool segments_intersect(const Node* p1, const Node* q1, const Node* p2, const Node* q2) {
    int o1 = sign(cross(p1, q1, p2)), o2 = sign(cross(p1, q1, q2));
    int o3 = sign(cross(p2, q2, p1)), o4 = sign(cross(p2, q2, q1));
    // Touching counts as meeting, shared end points included, which is why valid_diagonal skips
    // edges that share an end with the diagonal.
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && on_segment(p1, p2, q1)) return true;
    if (o2 == 0 && on_segment(p1, q2, q1)) return true;
    if (o3 == 0 && on_segment(p2, p1, q2)) return true;
    if (o4 == 0 && on_segment(p2, q1, q2)) return true;
    return false;
}

// One object serves one run(): the nodes, triangles and counters are not reset, and run() moves
// the triangles out. The input vectors are held by reference and must outlive the object.
class EarClipper {
public:
    EarClipper(const std::vector<double>& coords, const std::vector<uint32_t>& holes) : coords_(coords), holes_(holes) {
    }

    ostrel_model::Result<std::vector<uint32_t>, std::string> run() {
        using ostrel_model::make_err;
        const uint32_t point_count = static_cast<uint32_t>(coords_.size() / 2);
        uint32_t outer_end = holes_.empty() ? point_count : std::min(holes_.front(), point_count);
        if (outer_end < 3) return make_err(std::string("outer loop has fewer than 3 points"));
        // Must come before minmax_element, whose ordering breaks on NaN. The coordinates are not
        // empty here, as the outer loop has at least 3 points.
        for (std::size_t i = 0; i < coords_.size(); ++i)
            if (!std::isfinite(coords_[i])) return make_err(std::string("non-finite coordinate"));
        // Areas multiply coordinate differences: beyond this extent they would overflow.
        const auto [lo, hi] = std::minmax_element(coords_.begin(), coords_.end());
        // Products of two such differences stay below 1e300, within a double's range of about
        // 1.8e308.
        if (!(*hi - *lo < 1e150)) return make_err(std::string("coordinates out of range"));

        // The work (nodes visited) of any input is bounded: what a polygon that clips well needs
        // (n log n with the z-order index), plus at most 2 n^2 (and 3 x 10^7) more for stubborn
        // shapes. Self-intersecting and folded outlines give up there instead of searching on.
        const double n = static_cast<double>(point_count);
        // For 100 points: 32 * 100 * 7 + 20000 + 1000 = 43400 visits.
        limit_ = static_cast<std::size_t>(32 * n * std::ceil(std::log2(n + 2)) + std::min(2 * n * n, 3e7) + 1000);
        Node* outer = link_loop(0, outer_end, true);
        // A loop that filtering reduces to one or two nodes has no area; the answer is an empty
        // list, not an error.
        if (!outer || outer->next == outer->prev) return std::vector<uint32_t>{};
        if (!holes_.empty()) outer = attach_holes(outer, point_count);
        if (!outer && exhausted()) return make_err(std::string("work limit reached: too many holes"));
        if (!outer) return make_err(std::string("a hole could not be joined to the outer loop"));

        const std::size_t live = count(outer);
        // The index is built after the holes have joined the ring, so that it contains their nodes
        // too; up to 80 nodes, is_ear walks the ring instead.
        if (live > 80) build_z_index(outer);
        if (!clip(outer, 0)) {
            if (exhausted()) return make_err(std::string("work limit reached: the polygon folds over itself"));
            return make_err(std::string("no ear found: the polygon is self-intersecting"));
        }
        if (!area_matches()) return make_err(std::string("triangles do not cover the polygon: it is self-intersecting"));
        return std::move(triangles_);
    }

private:
    Node* add_node(uint32_t i, Node* last) {
        nodes_.push_back(Node{i, coords_[2 * i], coords_[2 * i + 1]});
        Node* n = &nodes_.back();
        if (!last) {
            n->prev = n->next = n;
        } else {
            n->next = last->next;
            n->prev = last;
            last->next->prev = n;
            last->next = n;
        }
        return n;
    }

    // n keeps its own prev and next, and callers count on that: filter steps back through p->prev,
    // and cure_local_intersections reaches p->next after p is out.
    static void unlink(Node* n) {
        n->next->prev = n->prev;
        n->prev->next = n->next;
        if (n->prev_z) n->prev_z->next_z = n->next_z;
        if (n->next_z) n->next_z->prev_z = n->prev_z;
    }

    double loop_area(uint32_t start, uint32_t end) const {
        double sum = 0;
        // j trails i and starts at the last point, which closes the loop. The square (0, 0), (1,
        // 0), (1, 1), (0, 1) gives 2 / 2 = 1.
        for (uint32_t i = start, j = end - 1; i < end; j = i++)
            sum += coords_[2 * j] * coords_[2 * i + 1] - coords_[2 * i] * coords_[2 * j + 1];
        return sum / 2;  // positive for counter-clockwise
    }

    // Links a loop in the wanted orientation (outer counter-clockwise, holes clockwise).
    Node* link_loop(uint32_t start, uint32_t end, bool counter_clockwise) {
        Node* last = nullptr;
        if ((loop_area(start, end) > 0) == counter_clockwise) {
            for (uint32_t i = start; i < end; ++i) last = add_node(i, last);
        } else {
            for (uint32_t i = end; i-- > start;) last = add_node(i, last);
        }
        if (last && same_point(last, last->next)) {
            Node* dup = last->next;
            unlink(dup);
        }
        return filter(last);
    }

    // Removes duplicate and collinear (flat) points; returns a node of the loop, or nullptr when the
    // loop collapsed.
    Node* filter(Node* start, Node* end = nullptr) {
        if (!start) return nullptr;
        if (!end) end = start;
        Node* p = start;
        bool again;
        do {
            ++work_;
            again = false;
            if (p->next == p) return p;
            if (same_point(p, p->next) || flat(p->prev, p, p->next)) {
                unlink(p);
                // Taking p out changes the turn at its neighbours, so the walk steps back and
                // moves end there: it then stops after a whole round without a removal.
                p = end = p->prev;
                if (p == p->next) return p;
                again = true;
            } else {
                p = p->next;
            }
        } while (again || p != end);
        return end;
    }

    static std::size_t count(Node* start) {
        std::size_t n = 0;
        Node* p = start;
        do {
            ++n;
            p = p->next;
        } while (p != start);
        return n;
    }

    Node* attach_holes(Node* outer, uint32_t point_count) {
        std::vector<Node*> leftmost;
        for (std::size_t h = 0; h < holes_.size(); ++h) {
            uint32_t start = holes_[h];
            uint32_t end = h + 1 < holes_.size() ? holes_[h + 1] : point_count;
            if (start >= end || end > point_count || end - start < 3) continue;
            Node* loop = link_loop(start, end, false);
            if (!loop || loop->next == loop) continue;
            Node* best = loop;
            Node* p = loop;
            do {
                if (p->x < best->x || (p->x == best->x && p->y < best->y)) best = p;
                p = p->next;
            } while (p != loop);
            leftmost.push_back(best);
        }
        // Joining from left to right means that the ring which a hole's leftward ray looks at
        // already contains the holes further left.
        std::sort(leftmost.begin(), leftmost.end(), [](const Node* a, const Node* b) {
            return a->x < b->x || (a->x == b->x && a->y < b->y);
        });
        for (Node* hole : leftmost) {
            if (exhausted()) return nullptr;
            Node* bridge = find_bridge(hole, outer);
            if (!bridge) return nullptr;
            Node* other = split(bridge, hole);
            filter(other, other->next);
            // filter may have unlinked bridge itself, so outer must take the node it returns.
            outer = filter(bridge, bridge->next);
        }
        return outer;
    }

    // The outer vertex that the hole's leftmost point can see along a ray to the left.
    Node* find_bridge(Node* hole, Node* outer) {
        const double hx = hole->x, hy = hole->y;
        double best_x = -std::numeric_limits<double>::infinity();
        Node* candidate = nullptr;
        Node* p = outer;
        do {
            ++work_;
            // Just the edges running downwards are tried: on a counter-clockwise ring these have
            // the interior at larger x, where the hole is.
            if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
                // For the edge (0, 4) to (2, 0) and hy = 1 this is 0 + (-3)(2) / (-4) = 1.5.
                double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
                if (x <= hx && x > best_x) {
                    best_x = x;
                    candidate = p->x < p->next->x ? p : p->next;
                    if (x == hx) return candidate;
                }
            }
            p = p->next;
        } while (p != outer);
        if (!candidate) return nullptr;
        // Vertices inside the triangle (hole point, hit point, candidate) would block the view:
        // take the one that makes the smallest angle with the ray.
        const Node* stop = candidate;
        const double mx = candidate->x, my = candidate->y;
        double best_tan = std::numeric_limits<double>::infinity();
        p = candidate;
        do {
            ++work_;
            // inside_either is needed because the candidate may lie above or below the ray, which
            // turns the triangle round. hx != p->x keeps the division below from hitting zero.
            if (hx >= p->x && p->x >= mx && hx != p->x && inside_either(hx, hy, best_x, hy, mx, my, p->x, p->y)) {
                double t = std::fabs(hy - p->y) / (hx - p->x);
                // A vertex whose interior angle does not open towards the hole is passed over, as
                // a bridge from it would start outside the ring. With equal angles the vertex
                // nearer in x wins.
                if (locally_inside(p, hole) && (t < best_tan || (t == best_tan && p->x > candidate->x))) {
                    candidate = p;
                    best_tan = t;
                }
            }
            p = p->next;
        } while (p != stop);
        return candidate;
    }

    // Whether b lies inside the polygon's angle at a (loops run counter-clockwise).
    static bool locally_inside(const Node* a, const Node* b) {
        // At a convex corner b has to be left of both edges; at a reflex one, left of either is
        // enough.
        if (cross(a->prev, a, a->next) >= 0) return cross(a, a->next, b) >= 0 && cross(a->prev, a, b) >= 0;
        return cross(a, a->next, b) >= 0 || cross(a->prev, a, b) >= 0;
    }

    // Joins a and b with two coincident edges, splitting one loop in two or merging two loops.
    Node* split(Node* a, Node* b) {
        // The copies keep the input index, so triangles on either side refer to the same point.
        // One edge runs from a to b, the other back from b2 to a2.
        nodes_.push_back(Node{a->index, a->x, a->y});
        Node* a2 = &nodes_.back();
        nodes_.push_back(Node{b->index, b->x, b->y});
        Node* b2 = &nodes_.back();
        Node* an = a->next;
        Node* bp = b->prev;
        a->next = b;
        b->prev = a;
        a2->next = an;
        an->prev = a2;
        b2->next = a2;
        a2->prev = b2;
        bp->next = b2;
        b2->prev = bp;
        return b2;
    }

    void build_z_index(Node* start) {
        min_x_ = max_x_ = start->x;
        min_y_ = max_y_ = start->y;
        Node* p = start;
        do {
            min_x_ = std::min(min_x_, p->x);
            min_y_ = std::min(min_y_, p->y);
            max_x_ = std::max(max_x_, p->x);
            max_y_ = std::max(max_y_, p->y);
            p = p->next;
        } while (p != start);
        double size = std::max(max_x_ - min_x_, max_y_ - min_y_);
        // 32767 gives 15 bits per axis, 30 in the key. The larger extent scales both axes; with no
        // extent at all the factor is 0 and the keys are 0 too.
        inv_size_ = size > 0 ? 32767.0 / size : 0.0;
        std::vector<Node*> order;
        p = start;
        do {
            p->z = z_key(p->x, p->y);
            order.push_back(p);
            p = p->next;
        } while (p != start);
        std::sort(order.begin(), order.end(), [](const Node* a, const Node* b) { return a->z < b->z; });
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i]->prev_z = i ? order[i - 1] : nullptr;
            order[i]->next_z = i + 1 < order.size() ? order[i + 1] : nullptr;
        }
        use_z_ = true;
    }

    uint32_t z_key(double x, double y) const {
        // Puts a zero bit between neighbouring bits: 3 (binary 11) becomes 5 (101). With xi = 3
        // and yi = 1 the key is 5 | 2 = 7.
        auto spread = [](uint32_t v) {
            v = (v | (v << 8)) & 0x00FF00FF;
            v = (v | (v << 4)) & 0x0F0F0F0F;
            v = (v | (v << 2)) & 0x33333333;
            v = (v | (v << 1)) & 0x55555555;
            return v;
        };
        uint32_t xi = static_cast<uint32_t>(std::clamp((x - min_x_) * inv_size_, 0.0, 32767.0));
        uint32_t yi = static_cast<uint32_t>(std::clamp((y - min_y_) * inv_size_, 0.0, 32767.0));
        return spread(xi) | (spread(yi) << 1);
    }

    bool is_ear(const Node* ear) const {
        const Node* a = ear->prev;
        const Node* c = ear->next;
        if (cross(a, ear, c) <= 0 || flat(a, ear, c)) return false;  // reflex or degenerate: filtered later
        if (!use_z_) {
            for (const Node* p = c->next; p != a; p = p->next) {
                ++work_;
                if (blocks(a, ear, c, p)) return false;
            }
            return true;
        }
        double lo_x = std::min({a->x, ear->x, c->x}), lo_y = std::min({a->y, ear->y, c->y});
        double hi_x = std::max({a->x, ear->x, c->x}), hi_y = std::max({a->y, ear->y, c->y});
        // Interleaving the bits keeps the order in x and in y, so a point inside the box has a key
        // between those of its low and high corners. The walks along the z list can therefore stop
        // once the key leaves that range. Keys in range may still belong to points outside the
        // triangle, which blocks() sorts out.
        uint32_t lo_z = z_key(lo_x, lo_y), hi_z = z_key(hi_x, hi_y);
        for (const Node* p = ear->prev_z; p && p->z >= lo_z; p = p->prev_z) {
            ++work_;
            if (p != a && p != c && blocks(a, ear, c, p)) return false;
        }
        for (const Node* p = ear->next_z; p && p->z <= hi_z; p = p->next_z) {
            ++work_;
            if (p != a && p != c && blocks(a, ear, c, p)) return false;
        }
        return true;
    }

    static bool blocks(const Node* a, const Node* b, const Node* c, const Node* p) {
        // Bridges leave nodes with equal coordinates in the ring; counted as blockers, they would
        // bar the ears beside a bridge.
        if (same_point(p, a) || same_point(p, b) || same_point(p, c)) return false;
        // Reflex and straight vertices are enough to test: in a simple polygon, if a vertex lies
        // inside the triangle, a reflex one does too.
        return inside_triangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) && cross(p->prev, p, p->next) <= 0;
    }

    void emit(const Node* a, const Node* b, const Node* c) {
        // Keeps the output counter-clockwise; ears already are, but the triangles from
        // cure_local_intersections may turn either way.
        if (cross(a, b, c) < 0) std::swap(b, c);
        triangles_.push_back(a->index);
        triangles_.push_back(b->index);
        triangles_.push_back(c->index);
    }

    // Clips ears until three points remain. Stuck loops are filtered, then cured of small
    // self-touching spots, then split along a diagonal; a loop that resists all three fails.
    bool clip(Node* ear, int pass) {
        if (!ear) return true;
        Node* stop = ear;
        // prev and next coincide when two nodes are left, so the last triangle is itself cut as an
        // ear.
        while (ear->prev != ear->next) {
            if (!step()) return false;  // every loop below is bounded by this
            Node* prev = ear->prev;
            Node* next = ear->next;
            if (is_ear(ear)) {
                emit(prev, ear, next);
                unlink(ear);
                // Skipping a vertex spreads the cuts round the ring instead of fanning them from
                // one corner. stop moves along, so giving up takes a whole round without an ear.
                ear = next->next;
                stop = next->next;
                continue;
            }
            ear = next;
            if (ear == stop) {
                // The pass number carries the stage reached: it goes up with each repair and
                // starts again at 0 for the halves made by split_and_clip.
                if (pass == 0) return clip(filter(ear), 1);
                if (pass == 1) return clip(cure_local_intersections(filter(ear)), 2);
                return split_and_clip(ear);
            }
        }
        return true;
    }

    Node* cure_local_intersections(Node* start) {
        Node* p = start;
        do {
            // Three nodes or fewer: nothing left to cure.
            if (p->next == p || p->next->next == p || p->next->next->next == p) break;
            Node* a = p->prev;
            Node* b = p->next->next;
            // The edges on either side of p and p->next cross. Triangle a, p, b takes the place of
            // the crossing, and a is linked straight to b.
            if (!same_point(a, b) && segments_intersect(a, p, p->next, b) && locally_inside(a, b) && locally_inside(b, a)) {
                emit(a, p, b);
                unlink(p);
                unlink(p->next);
                p = start = b;
            }
            p = p->next;
        } while (p != start && step());
        return filter(p);
    }

    bool valid_diagonal(const Node* a, const Node* b) const {
        if (a->next->index == b->index || a->prev->index == b->index) return false;
        for (const Node* p = a->next; p != a; p = p->next) {
            ++work_;
            // Indices are compared, not addresses, since split() makes several nodes for one
            // point.
            if (p->index == a->index || p->next->index == a->index || p->index == b->index || p->next->index == b->index)
                continue;
            if (segments_intersect(p, p->next, a, b)) return false;
        }
        if (!locally_inside(a, b) || !locally_inside(b, a)) return false;
        // The diagonal's midpoint must lie inside the polygon.
        bool inside = false;
        double mx = (a->x + b->x) / 2, my = (a->y + b->y) / 2;
        const Node* p = a;
        do {
            ++work_;
            // Even-odd ray test: the strict > puts a vertex level with my on the lower side, so an
            // outline passing through it is counted once.
            if (((p->y > my) != (p->next->y > my)) && p->next->y != p->y &&
                (mx < (p->next->x - p->x) * (my - p->y) / (p->next->y - p->y) + p->x))
                inside = !inside;
            p = p->next;
        } while (p != a);
        return inside;
    }

    bool split_and_clip(Node* start) {
        // splits_ is shared by the whole recursion, so 64 is the limit for the polygon, not for
        // one loop.
        if (++splits_ > 64) return false;
        Node* a = start;
        do {
            for (Node* b = a->next->next; b != a->prev; b = b->next) {
                if (exhausted()) return false;
                if (a->index != b->index && valid_diagonal(a, b)) {
                    Node* c = split(a, b);
                    Node* first = filter(a, a->next);
                    Node* second = filter(c, c->next);
                    // The first valid diagonal is final: if a half fails, no other is tried.
                    return clip(first, 0) && clip(second, 0);
                }
            }
            a = a->next;
        } while (a != start);
        return false;
    }

    double triangle_area() const {
        double sum = 0;
        for (std::size_t t = 0; t + 2 < triangles_.size(); t += 3) {
            uint32_t a = triangles_[t], b = triangles_[t + 1], c = triangles_[t + 2];
            // Absolute values are summed, so overlapping triangles add up and show as a surplus in
            // area_matches.
            sum += std::fabs((coords_[2 * b] - coords_[2 * a]) * (coords_[2 * c + 1] - coords_[2 * a + 1]) -
                             (coords_[2 * b + 1] - coords_[2 * a + 1]) * (coords_[2 * c] - coords_[2 * a])) / 2;
        }
        return sum;
    }

    // The triangles must cover exactly the outer area less the holes; a self-intersecting
    // outline triangulates into a different area.
    bool area_matches() const {
        const uint32_t point_count = static_cast<uint32_t>(coords_.size() / 2);
        uint32_t outer_end = holes_.empty() ? point_count : std::min(holes_.front(), point_count);
        double polygon = std::fabs(loop_area(0, outer_end));
        // scale adds the holes where polygon subtracts them, so the tolerance follows the size of
        // the areas handled: outer 100 and hole 1 give 99, to be matched within about 1e-7.
        double scale = polygon;
        for (std::size_t h = 0; h < holes_.size(); ++h) {
            uint32_t start = holes_[h];
            uint32_t end = h + 1 < holes_.size() ? holes_[h + 1] : point_count;
            if (start >= end || end > point_count) continue;
            double a = std::fabs(loop_area(start, end));
            polygon -= a;
            scale += a;
        }
        double covered = triangle_area();
        return std::fabs(covered - polygon) <= 1e-9 * std::max(scale, 1e-300) + 1e-12 * scale;
    }

    const std::vector<double>& coords_;
    const std::vector<uint32_t>& holes_;
    std::deque<Node> nodes_;  // stable addresses while nodes are added
    std::vector<uint32_t> triangles_;
    bool use_z_ = false;
    double min_x_ = 0, min_y_ = 0, max_x_ = 0, max_y_ = 0, inv_size_ = 0;
    int splits_ = 0;
    // mutable because is_ear and valid_diagonal count their visits though they are const.
    mutable std::size_t work_ = 0;  // nodes visited so far
    std::size_t limit_ = 0;         // the most work any input may take

    bool exhausted() const { return work_ > limit_; }
    bool step() {
        ++work_;
        return !exhausted();
    }
};

}  // namespace

// Coordinates come as x, y pairs and hole_starts as point indices in ascending order: after 4
// outer points the first hole starts at 4, not 8. The result lists three input indices per
// counter-clockwise triangle.
ostrel_model::Result<std::vector<uint32_t>, std::string> triangulate_polygon(const std::vector<double>& coords,
                                                                             const std::vector<uint32_t>& hole_starts) {
    return EarClipper(coords, hole_starts).run();
}

}  // namespace ostrel_geometry
