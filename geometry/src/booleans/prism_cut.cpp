#include "prism_cut.hpp"

#include <algorithm>
#include <cmath>

#include <clipper2/clipper.h>

namespace ostrel_geometry::booleans {

namespace {

// Profile points are put on a grid of 2^-kGridBits of the largest coordinate: fine enough that
// no point moves by more than 1e-12 of it, coarse enough for the clipper's products of
// coordinates.
constexpr int kGridBits = 40;
// Frames whose axes are off unit length or square by more than this are not treated as rigid.
constexpr double kRigid = 1e-9;
// How far (relative to the coordinates compared) a cutter may stop short of a cap and still cut
// through: rounding errors of exported coordinates, not a real skin.
constexpr double kThrough = 1e-9;
// Slivers thinner than twice this (relative to the largest coordinate; 2 micrometres on a 1 m
// profile) are rounding errors, not shapes: cutters that should meet but lie a hair apart leave a
// fin of the prism between them, two faces as large as the cut, and are fused.
constexpr double kHair = 1e-6;
// Corners whose mitre reaches further than this many hairs (sharper than about 1.1 degrees) are
// squared off by the hair instead.
constexpr double kMiterLimit = 100;
// Coordinates put on the grid lie between these (in file units), and the two profiles have at
// most this many loops.
constexpr double kSmallest = 1e-100, kLargest = 1e100;
constexpr std::size_t kMaxLoops = 4096;

Vec3 column(const Matrix4& m, int c) { return {m.at(0, c), m.at(1, c), m.at(2, c)}; }

bool rigid(const Matrix4& m) {
    const Vec3 x = column(m, 0), y = column(m, 1), z = column(m, 2);
    const auto near = [](double value, double expected) { return std::abs(value - expected) <= kRigid; };
    return near(x.dot(x), 1) && near(y.dot(y), 1) && near(z.dot(z), 1) && near(x.dot(y), 0) && near(y.dot(z), 0) &&
           near(z.dot(x), 0) && m.at(3, 0) == 0 && m.at(3, 1) == 0 && m.at(3, 2) == 0 && m.at(3, 3) == 1;
}

bool has_area(const Prism& prism) {
    return prism.profile.curves.empty() && !prism.profile.regions.empty() && prism.top > prism.bottom;
}

struct Grid {
    double scale = 1;
    Clipper2Lib::Point64 point(const Point2& p) const {
        return {static_cast<int64_t>(std::llround(p.x * scale)), static_cast<int64_t>(std::llround(p.y * scale))};
    }
    Point2 point(const Clipper2Lib::Point64& p) const {
        return {static_cast<double>(p.x) / scale, static_cast<double>(p.y) / scale};
    }
};

Clipper2Lib::Paths64 paths_of(const Profile2D& profile, const Grid& grid) {
    Clipper2Lib::Paths64 paths;
    const auto add = [&](const std::vector<Point2>& loop) {
        Clipper2Lib::Path64 path;
        path.reserve(loop.size());
        for (const Point2& p : loop) path.push_back(grid.point(p));
        paths.push_back(std::move(path));
    };
    for (const ProfileRegion& region : profile.regions) {
        add(region.outer);
        for (const auto& hole : region.holes) add(hole);
    }
    return paths;
}

std::vector<Point2> loop_of(const Clipper2Lib::Path64& path, const Grid& grid) {
    std::vector<Point2> loop;
    loop.reserve(path.size());
    for (const auto& p : path) loop.push_back(grid.point(p));
    return loop;
}

// Outer polygons of the tree with their holes, one region each; islands inside holes are
// regions of their own.
void collect(const Clipper2Lib::PolyPath64& root, const Grid& grid, Profile2D& out) {
    std::vector<const Clipper2Lib::PolyPath64*> pending{&root};
    while (!pending.empty()) {
        const Clipper2Lib::PolyPath64* node = pending.back();
        pending.pop_back();
        for (const auto& outer : *node) {
            if (outer->Polygon().size() < 3) continue;
            ProfileRegion region{loop_of(outer->Polygon(), grid), {}};
            for (const auto& hole : *outer) {
                if (hole->Polygon().size() >= 3) region.holes.push_back(loop_of(hole->Polygon(), grid));
                pending.push_back(hole.get());
            }
            out.regions.push_back(std::move(region));
        }
    }
}

}  // namespace

std::optional<Prism> cut_through(const Prism& prism, const Prism& cutter) {
    if (!has_area(prism) || !has_area(cutter) || !rigid(prism.frame) || !rigid(cutter.frame)) return std::nullopt;
    Matrix4 into_prism;
    if (!prism.frame.inverse(into_prism)) return std::nullopt;
    // The cutter's frame seen from the prism's: parallel axes leave z alone but for a sign.
    const Matrix4 relative = into_prism * cutter.frame;
    const double axis = relative.at(2, 2);
    if (std::abs(std::abs(axis) - 1) > kRigid || std::abs(relative.at(0, 2)) > kRigid || std::abs(relative.at(1, 2)) > kRigid)
        return std::nullopt;
    const double offset = relative.at(2, 3);
    const double reach_a = offset + axis * cutter.bottom, reach_b = offset + axis * cutter.top;
    const double lowest = std::min(reach_a, reach_b), highest = std::max(reach_a, reach_b);
    const double slack =
        kThrough * std::max({1.0, std::abs(prism.bottom), std::abs(prism.top), std::abs(lowest), std::abs(highest)});
    if (lowest > prism.bottom + slack || highest < prism.top - slack) return std::nullopt;

    Profile2D cut_profile = cutter.profile;
    double largest = 0;
    bool finite = true;
    std::size_t loops = 0;
    const auto measure = [&](const Point2& p) {
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        largest = std::max({largest, std::abs(p.x), std::abs(p.y)});
    };
    cut_profile.for_each_loop([&](std::vector<Point2>& loop) {
        ++loops;
        for (Point2& p : loop) {
            const Vec3 q = relative.transform_point({p.x, p.y, 0});
            p = {q.x, q.y};
            measure(p);
        }
    });
    Profile2D own = prism.profile;
    own.for_each_loop([&](std::vector<Point2>& loop) {
        ++loops;
        for (const Point2& p : loop) measure(p);
    });
    // Coordinates the grid cannot hold, and profiles nested deeper than the clipper's
    // (recursive) tree should go, are the engine's.
    if (!finite || !(largest > kSmallest) || !(largest < kLargest) || loops > kMaxLoops) return std::nullopt;
    const Grid grid{std::ldexp(1.0, kGridBits - std::ilogb(largest))};

    Clipper2Lib::PolyTree64 tree;
    try {
        Clipper2Lib::Clipper64 clipper;
        clipper.PreserveCollinear(false);
        // Regions of one profile that overlap are one area: non-zero winding over oriented loops.
        clipper.AddSubject(paths_of(oriented(own), grid));
        clipper.AddClip(paths_of(oriented(cut_profile), grid));
        Clipper2Lib::Paths64 area;
        if (!clipper.Execute(Clipper2Lib::ClipType::Difference, Clipper2Lib::FillRule::NonZero, area)) return std::nullopt;
        // Fins go when the area shrinks by a hair and grows back, cracks when it grows and shrinks.
        // Mitred joins put every corner back where it was, down to wedges of about a degree.
        const double hair = kHair * largest * grid.scale;
        for (double step : {-hair, 2 * hair, -hair})
            area = Clipper2Lib::InflatePaths(area, step, Clipper2Lib::JoinType::Miter, Clipper2Lib::EndType::Polygon, kMiterLimit);
        Clipper2Lib::Clipper64 nesting;
        nesting.PreserveCollinear(false);
        nesting.AddSubject(area);
        if (!nesting.Execute(Clipper2Lib::ClipType::Union, Clipper2Lib::FillRule::NonZero, tree)) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    Prism out{{}, prism.frame, prism.bottom, prism.top};
    collect(tree, grid, out.profile);
    return out;
}

Result<LocalMesh> mesh_of(const Prism& prism) {
    if (prism.profile.regions.empty()) return LocalMesh{};
    return extrude_profile(prism.profile, prism.frame * Matrix4::translation({0, 0, prism.bottom}), prism.top - prism.bottom);
}

}  // namespace ostrel_geometry::booleans
