// The ear-clipping triangulator on its own.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "check.hpp"
#include "ostrel/geometry/triangulator.hpp"

using ostrel_geometry::triangulate_polygon;

namespace {

// Takes half the cross product of the edges a-b and a-d, so the sign gives the winding: (0,0),
// (2,0), (2,2) yields (2*2 - 0*2)/2 = 2, and swapping the last two points yields -2. The arguments
// are point indices; point i has its x at c[2 * i] and its y right after it.
double signed_area(const std::vector<double>& c, uint32_t a, uint32_t b, uint32_t d) {
    return ((c[2 * b] - c[2 * a]) * (c[2 * d + 1] - c[2 * a + 1]) - (c[2 * b + 1] - c[2 * a + 1]) * (c[2 * d] - c[2 * a])) / 2;
}

// Total area of the triangles; every triangle must be counter-clockwise (or degenerate).
double covered_area(const std::vector<double>& coords, const std::vector<uint32_t>& tris, bool& all_ccw) {
    double sum = 0;
    all_ccw = true;
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
        double a = signed_area(coords, tris[t], tris[t + 1], tris[t + 2]);
        // The small tolerance lets slivers with zero area pass even when rounding makes them
        // slightly negative.
        if (a < -1e-12) all_ccw = false;
        // Absolute values keep a flipped triangle from cancelling a good one, so overlapping
        // triangles push the sum above the polygon's area instead of hiding in it.
        sum += std::fabs(a);
    }
    return sum;
}

// Both orders start at (x0, y0), and the closing point is not repeated.
std::vector<double> square(double x0, double y0, double size, bool ccw) {
    std::vector<double> pts = {x0, y0, x0 + size, y0, x0 + size, y0 + size, x0, y0 + size};
    if (!ccw) pts = {x0, y0, x0, y0 + size, x0 + size, y0 + size, x0 + size, y0};
    return pts;
}

// Holes are given as the point index at which each one starts, not as offsets into coords. Passing
// 0 for triangles skips the count check, for inputs where only the area is to be pinned down.
void expect_area(const std::vector<double>& coords, const std::vector<uint32_t>& holes, double area, std::size_t triangles) {
    auto r = triangulate_polygon(coords, holes);
    CHECK(r.ok());
    if (!r) {
        std::printf("  failure: %s\n", r.error().c_str());
        return;
    }
    bool ccw = false;
    // The tolerance is relative for areas above 1 and absolute below: an area of 4 allows an error
    // of 4e-9.
    CHECK(std::fabs(covered_area(coords, r.value(), ccw) - area) < 1e-9 * std::max(1.0, area));
    CHECK(ccw);
    if (triangles) CHECK(r.value().size() / 3 == triangles);
    for (uint32_t i : r.value()) CHECK(i < coords.size() / 2);
}

TEST(square_in_both_orientations) {
    expect_area(square(0, 0, 2, true), {}, 4, 2);
    expect_area(square(0, 0, 2, false), {}, 4, 2);
}

TEST(collinear_and_duplicate_points) {
    // A 2 x 2 square with extra points halfway along three sides and the corner (2,0) given twice.
    // The area must still be 4, but the triangle count is left open with 0.
    expect_area({0, 0, 1, 0, 2, 0, 2, 0, 2, 2, 1, 2, 0, 2, 0, 1}, {}, 4, 0);
}

TEST(holes_in_either_orientation) {
    for (bool outer_ccw : {true, false})
        for (bool hole_ccw : {true, false}) {
            std::vector<double> coords = square(0, 0, 10, outer_ccw);
            std::vector<double> hole = square(2, 2, 2, hole_ccw);
            // The second hole winds opposite to the first, so each of the four passes has one hole
            // that winds like the outline and one that doesn't.
            std::vector<double> hole2 = square(6, 5, 3, !hole_ccw);
            coords.insert(coords.end(), hole.begin(), hole.end());
            coords.insert(coords.end(), hole2.begin(), hole2.end());
            // The outline takes points 0 to 3, so the holes start at points 4 and 8. The expected
            // area is 100 - 4 - 9 = 87.
            expect_area(coords, {4, 8}, 100 - 4 - 9, 0);
        }
}

TEST(concave_comb) {
    std::vector<double> coords = {0, 0};
    // Each step adds a peak at y = 5 and a valley at y = 1, so the top edge is a zigzag with 20
    // reflex corners.
    for (int i = 0; i < 20; ++i) coords.insert(coords.end(), {i + 0.0, 5.0, i + 0.5, 1.0});
    coords.insert(coords.end(), {20, 5, 20, 0});
    double area = 0;
    // The shoelace sum, twice the signed area. j trails i by one and starts at the last point,
    // which brings in the closing edge.
    for (std::size_t i = 0, j = coords.size() / 2 - 1; i < coords.size() / 2; j = i++)
        area += coords[2 * j] * coords[2 * i + 1] - coords[2 * i] * coords[2 * j + 1];
    // The comb runs clockwise, so its sum is negative and needs fabs. A simple polygon of n points
    // splits into n - 2 triangles: here 43 points give 41.
    expect_area(coords, {}, std::fabs(area) / 2, coords.size() / 2 - 2);
}

TEST(self_intersecting_input_fails) {
    // The edges (0,0)-(1,1) and (1,0)-(0,1) cross at (0.5, 0.5).
    auto bowtie = triangulate_polygon({0, 0, 1, 1, 1, 0, 0, 1}, {});
    CHECK(!bowtie.ok());
    CHECK(!bowtie.ok() && !bowtie.error().empty());
}

TEST(self_touching_hexagon_terminates) {
    // A face of a real B-rep, projected: it folds over itself and used to loop forever.
    std::vector<double> coords = {0.0, 0.0, 0.04407706965374033, 0.004847436156084361, 0.04407706965374033, -0.004939442722046,
                                  -0.09906097575808828, 1.0405959213324325, 0.008815413930748075, -0.09689930155008665,
                                  0.0, -0.09786878878130352};
    auto r = triangulate_polygon(coords, {});
    // Either outcome is accepted, since the point is that the call returns at all; a success must
    // still hold whole triples.
    CHECK(!r.ok() || r.value().size() % 3 == 0);
}

TEST(degenerate_input) {
    CHECK(!triangulate_polygon({0, 0, 1, 1}, {}).ok());                 // fewer than 3 points
    CHECK(!triangulate_polygon({0, 0, 1, NAN, 2, 0}, {}).ok());         // non-finite
    auto line = triangulate_polygon({0, 0, 1, 1, 2, 2}, {});            // all collinear: nothing to fill
    // Having nothing to fill counts as success with an empty list, unlike the two rejected inputs
    // above.
    CHECK(line.ok() && line.value().empty());
    // The square has points 0 to 3, so 4 is the first index past the end.
    expect_area(square(0, 0, 1, true), {4}, 1, 2);                      // a hole start past the end is ignored
}

TEST(large_circle_with_hole_is_fast) {
    const int n = 4000;
    std::vector<double> coords;
    // The outline runs counter-clockwise; the hole below negates the angle to run clockwise, with
    // half as many points.
    for (int i = 0; i < n; ++i) coords.insert(coords.end(), {100 * std::cos(2 * M_PI * i / n), 100 * std::sin(2 * M_PI * i / n)});
    for (int i = 0; i < n / 2; ++i)
        coords.insert(coords.end(), {30 * std::cos(-2 * M_PI * i / (n / 2)), 30 * std::sin(-2 * M_PI * i / (n / 2))});
    auto t0 = std::chrono::steady_clock::now();
    auto r = triangulate_polygon(coords, {static_cast<uint32_t>(n)});
    auto t1 = std::chrono::steady_clock::now();
    CHECK(r.ok());
    // Joining a hole to the outline repeats the two bridge ends, so 4000 + 2000 + 2 points give
    // 6000 triangles.
    if (r) CHECK(r.value().size() / 3 == static_cast<std::size_t>(n + n / 2));
    // The time is only printed; no check depends on it.
    std::printf("  %d points with a hole: %.3f ms\n", n + n / 2, std::chrono::duration<double, std::milli>(t1 - t0).count());
}

TEST(star_polygon) {
    std::vector<double> coords;
    const int spikes = 50;
    for (int i = 0; i < 2 * spikes; ++i) {
        // Even points lie at radius 10 and odd ones at radius 3, so every second corner is reflex.
        double r = i % 2 ? 3 : 10, a = M_PI * i / spikes;
        coords.insert(coords.end(), {r * std::cos(a), r * std::sin(a)});
    }
    double area = 0;
    for (std::size_t i = 0, j = coords.size() / 2 - 1; i < coords.size() / 2; j = i++)
        area += coords[2 * j] * coords[2 * i + 1] - coords[2 * i] * coords[2 * j + 1];
    // The angle grows with i, so the outline is counter-clockwise and the sum is already positive.
    // The 100 points give 98 triangles.
    expect_area(coords, {}, area / 2, 2 * spikes - 2);
}

// A figure eight traced by n points: the outline crosses itself in the middle.
std::vector<double> figure_eight(int n) {
    std::vector<double> coords;
    for (int i = 0; i < n; ++i) {
        double t = 2 * M_PI * i / n;
        // y swings twice as fast as x, so the curve passes through the origin both at t = 0 and at
        // t = pi, and its two lobes wind in opposite directions.
        coords.insert(coords.end(), {100 * std::sin(t), 50 * std::sin(2 * t)});
    }
    return coords;
}

TEST(hostile_outlines_give_up_within_a_bounded_work) {
    // Each used to search for ears for seconds (6000 points: 72 s); now the work limit ends it.
    for (int n : {2000, 6000, 20000}) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = triangulate_polygon(figure_eight(n), {});
        auto t1 = std::chrono::steady_clock::now();
        // The message is compared word for word, so rewording it in the triangulator breaks this
        // test. It also tells the work limit apart from other failures.
        CHECK(!r.ok() && r.error() == "work limit reached: the polygon folds over itself");
        std::printf("  figure eight of %d points: %s after %.0f ms\n", n, r.ok() ? "triangulated" : r.error().c_str(),
                    std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
}

TEST(large_outlines_still_triangulate) {
    const int n = 30000;
    std::vector<double> coords;
    for (int i = 0; i < n; ++i) {
        // The radius stays between 90 and 110 while the angle only grows, so the outline never
        // crosses itself. Each of the 40 waves gets 750 points.
        double t = 2 * M_PI * i / n, r = 100 + 10 * std::sin(40 * t);  // a wavy ring: many reflex corners
        coords.insert(coords.end(), {r * std::cos(t), r * std::sin(t)});
    }
    double area = 0;
    for (std::size_t i = 0, j = coords.size() / 2 - 1; i < coords.size() / 2; j = i++)
        area += coords[2 * j] * coords[2 * i + 1] - coords[2 * i] * coords[2 * j + 1];
    expect_area(coords, {}, area / 2, static_cast<std::size_t>(n - 2));
}

// A square plate of side `side` perforated by a grid of side x side small square holes.
std::pair<std::vector<double>, std::vector<uint32_t>> perforated_plate(int side) {
    // Unit holes at odd offsets leave strips one unit wide between them and along the border,
    // hence 2 * side + 1: with side 20 the last hole spans 39 to 40 in a plate of 41.
    std::vector<double> coords = square(0, 0, 2.0 * side + 1, true);
    std::vector<uint32_t> holes;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // Must come before the insert, while the point count still equals the index of the new
            // hole's first point: 4, 8, 12 and so on.
            holes.push_back(static_cast<uint32_t>(coords.size() / 2));
            auto hole = square(2.0 * i + 1, 2.0 * j + 1, 1, false);
            coords.insert(coords.end(), hole.begin(), hole.end());
        }
    return {coords, holes};
}

TEST(many_holes_join_or_give_up_within_a_bounded_work) {
    auto [coords, holes] = perforated_plate(20);  // 400 holes: joined and triangulated
    // Matches 2 * 20 + 1 from perforated_plate; 400 unit holes leave 1681 - 400 = 1281.
    double side = 41;
    expect_area(coords, holes, side * side - 400, 0);
    auto [many, many_holes] = perforated_plate(150);  // 22,500 holes: each join scans the whole outline
    auto t0 = std::chrono::steady_clock::now();
    auto r = triangulate_polygon(many, many_holes);
    auto t1 = std::chrono::steady_clock::now();
    CHECK(!r.ok() && r.error() == "work limit reached: too many holes");
    std::printf("  plate with 22,500 holes: %s after %.0f ms\n", r.ok() ? "triangulated" : r.error().c_str(),
                std::chrono::duration<double, std::milli>(t1 - t0).count());
}

}  // namespace

TEST_MAIN()
