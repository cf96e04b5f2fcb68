#include "swept_sections.hpp"

#include <algorithm>
#include <cmath>

namespace ostrel_geometry::processors {

namespace {

struct LoopShape {
    std::size_t points;
    bool closed;  // area loops wrap around; the open curves of a curve profile do not
};

std::vector<LoopShape> loop_shapes(const Profile2D& profile) {
    std::vector<LoopShape> shapes;
    for (const ProfileRegion& region : profile.regions) {
        shapes.push_back({region.outer.size(), true});
        for (const auto& hole : region.holes) shapes.push_back({hole.size(), true});
    }
    for (const auto& curve : profile.curves) shapes.push_back({curve.size(), false});
    return shapes;
}

std::size_t edge_count(const LoopShape& loop) { return loop.closed ? loop.points : (loop.points ? loop.points - 1 : 0); }

// A matched profile has points on straight edges wherever the other end has a corner, and the
// triangulator either drops such points or clips them as flat ears. The side walls use them all,
// so the flat ears are removed and each cap triangle whose edge runs over points no triangle uses
// is split into a fan through them: cap and walls then share every edge.
void add_dropped_points(const std::vector<Point2>& points, const std::vector<std::size_t>& loop_starts,
                        std::vector<std::size_t>& indices) {
    auto loop_of = [&](std::size_t i) {
        return static_cast<std::size_t>(std::upper_bound(loop_starts.begin(), loop_starts.end(), i) - loop_starts.begin()) - 1;
    };
    auto cross = [&](std::size_t a, std::size_t b, std::size_t c) {
        const Point2 pa = points[a], pb = points[b], pc = points[c];
        return (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
    };
    auto squared = [&](std::size_t a, std::size_t b) {
        return (points[b].x - points[a].x) * (points[b].x - points[a].x) + (points[b].y - points[a].y) * (points[b].y - points[a].y);
    };
    std::vector<std::size_t> kept;
    std::vector<bool> used(points.size(), false);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::size_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const double scale = std::max({squared(a, b), squared(b, c), squared(c, a)});
        if (std::fabs(cross(a, b, c)) <= 1e-9 * scale) continue;
        kept.insert(kept.end(), {a, b, c});
        used[a] = used[b] = used[c] = true;
    }
    indices = std::move(kept);
    std::vector<std::size_t> pending(indices.rbegin(), indices.rend()), out;
    while (pending.size() >= 3) {
        const std::size_t tri[3] = {pending[pending.size() - 1], pending[pending.size() - 2], pending[pending.size() - 3]};
        pending.resize(pending.size() - 3);
        bool split = false;
        for (int e = 0; e < 3 && !split; ++e) {
            const std::size_t a = tri[e], b = tri[(e + 1) % 3], c = tri[(e + 2) % 3];
            const std::size_t loop = loop_of(a);
            if (loop != loop_of(b)) continue;
            const std::size_t start = loop_starts[loop], size = loop_starts[loop + 1] - start;
            const std::size_t skipped = (b - start + size - (a - start)) % size;
            if (skipped < 2) continue;
            bool on_edge = true;
            for (std::size_t k = 1; k < skipped && on_edge; ++k) {
                const std::size_t p = start + (a - start + k) % size;
                on_edge = !used[p] && std::fabs(cross(a, b, p)) <= 1e-9 * squared(a, b);
            }
            if (!on_edge) continue;
            split = true;
            for (std::size_t k = 0; k < skipped; ++k) {
                const std::size_t p = start + (a - start + k) % size, q = start + (a - start + k + 1) % size;
                pending.insert(pending.end(), {c, q, p});  // popped back as (p, q, c)
            }
        }
        if (!split) out.insert(out.end(), tri, tri + 3);
    }
    indices = std::move(out);
}

// One end of the sweep: the triangulated areas of `profile` over the points of `section`,
// facing back along the sweep at the start and forward at the end.
Result<bool> add_caps(const Profile2D& profile, const Section& section, bool at_end, LocalMesh& mesh) {
    std::size_t loop = 0;
    for (const ProfileRegion& region : profile.regions) {
        auto triangulation = triangulate(region);
        if (!triangulation) return make_err(std::move(triangulation).error());
        std::vector<std::size_t> loop_starts{0, region.outer.size()};
        for (const auto& hole : region.holes) loop_starts.push_back(loop_starts.back() + hole.size());
        auto& indices = triangulation.value().indices;
        add_dropped_points(triangulation.value().points, loop_starts, indices);
        const auto base = static_cast<uint32_t>(mesh.vertex_count());
        for (std::size_t k = 0; k <= region.holes.size(); ++k, ++loop)
            for (const Vec3& p : section[loop]) mesh.add_point(p);
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const auto a = base + static_cast<uint32_t>(indices[t]), b = base + static_cast<uint32_t>(indices[t + 1]),
                       c = base + static_cast<uint32_t>(indices[t + 2]);
            if (at_end) mesh.add_triangle(a, b, c);
            else mesh.add_triangle(a, c, b);
        }
    }
    return true;
}

double perimeter_fractions(const std::vector<Point2>& loop, bool closed, std::vector<double>& fractions) {
    fractions.assign(1, 0.0);
    double total = 0;
    const std::size_t edges = closed ? loop.size() : loop.size() - 1;
    for (std::size_t k = 0; k < edges; ++k) {
        const Point2 a = loop[k], b = loop[(k + 1) % loop.size()];
        total += std::hypot(b.x - a.x, b.y - a.y);
        fractions.push_back(total);
    }
    if (total > 0)
        for (double& f : fractions) f /= total;
    return total;
}

// The loop resampled at the given fractions of its length (sorted, from 0 to below 1 for a
// closed loop, to 1 for an open one).
std::vector<Point2> resampled(const std::vector<Point2>& loop, bool closed, const std::vector<double>& at) {
    std::vector<double> own;
    perimeter_fractions(loop, closed, own);
    std::vector<Point2> out;
    out.reserve(at.size());
    std::size_t edge = 0;
    for (double f : at) {
        while (edge + 2 < own.size() && own[edge + 1] < f) ++edge;
        const double span = own[edge + 1] - own[edge];
        const double w = span > 0 ? std::clamp((f - own[edge]) / span, 0.0, 1.0) : 0.0;
        const Point2 a = loop[edge], b = loop[(edge + 1) % loop.size()];
        out.push_back({a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w});
    }
    return out;
}

// Corresponding loops of several profiles, resampled at the union of their arc-length fractions.
void match_loops(const std::vector<std::vector<Point2>*>& loops, bool closed) {
    bool same = true;
    for (const auto* loop : loops) same = same && loop->size() == loops.front()->size();
    if (same) return;
    // Loops drawn by different rules (a rectangle and a circle) start at different places: each
    // closed loop starts again at its point nearest to the first loop's start, so that the blend
    // does not twist.
    if (closed)
        for (std::size_t k = 1; k < loops.size(); ++k) {
            const Point2 anchor = loops.front()->front();
            auto& loop = *loops[k];
            const auto nearest = std::min_element(loop.begin(), loop.end(), [&](const Point2& a, const Point2& b) {
                return std::hypot(a.x - anchor.x, a.y - anchor.y) < std::hypot(b.x - anchor.x, b.y - anchor.y);
            });
            std::rotate(loop.begin(), nearest, loop.end());
        }
    std::vector<double> all, own;
    for (const auto* loop : loops) {
        perimeter_fractions(*loop, closed, own);
        all.insert(all.end(), own.begin(), own.end());
    }
    std::sort(all.begin(), all.end());
    // Fractions this close are one corner seen from several loops.
    all.erase(std::unique(all.begin(), all.end(), [](double x, double y) { return std::fabs(x - y) < 1e-9; }), all.end());
    if (closed)
        while (!all.empty() && all.back() > 1 - 1e-9) all.pop_back();
    for (auto* loop : loops) *loop = resampled(*loop, closed, all);
}

}  // namespace

uint64_t sweep_triangle_count(const Profile2D& profile, std::size_t sections, bool closed) {
    uint64_t edges = 0;
    for (const LoopShape& loop : loop_shapes(profile)) edges += edge_count(loop);
    const uint64_t segments = closed ? sections : (sections ? sections - 1 : 0);
    return 2 * edges * segments + (closed ? 0 : 2 * (profile.point_count() + 2 * profile.regions.size()));
}

Result<Profile2D> usable_profile(Profile2D profile) {
    for (ProfileRegion& region : profile.regions)
        std::erase_if(region.holes, [](const std::vector<Point2>& hole) { return hole.size() < 3; });
    const std::size_t regions = profile.regions.size();
    std::erase_if(profile.regions, [](const ProfileRegion& region) { return region.outer.size() < 3; });
    const bool too_few_points = profile.regions.size() < regions;
    // An outer loop with no area (a rectangle of zero width) would sweep a flat, inside-out shell.
    std::erase_if(profile.regions, [](const ProfileRegion& region) {
        double extent = 0;
        for (const Point2& p : region.outer) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
        return !(std::fabs(signed_area(region.outer)) > 1e-12 * extent * extent);
    });
    std::erase_if(profile.curves, [](const std::vector<Point2>& curve) { return curve.size() < 2; });
    if (profile.empty())
        return make_err(Error::invalid_profile(too_few_points ? "Profile must have at least 3 vertices" : "Profile has no area"));
    return profile;
}

Result<std::vector<Profile2D>> matched_profiles(std::vector<Profile2D> profiles) {
    if (profiles.empty()) return profiles;
    const Profile2D& first = profiles.front();
    for (const Profile2D& other : profiles) {
        bool same = other.regions.size() == first.regions.size() && other.curves.size() == first.curves.size();
        for (std::size_t r = 0; same && r < first.regions.size(); ++r) same = other.regions[r].holes.size() == first.regions[r].holes.size();
        if (!same) return make_err(Error::invalid_profile("End profile does not match the start profile"));
    }
    auto each = [&](auto&& loop_of) {
        std::vector<std::vector<Point2>*> loops;
        for (Profile2D& profile : profiles) loops.push_back(&loop_of(profile));
        return loops;
    };
    for (std::size_t r = 0; r < first.regions.size(); ++r) {
        match_loops(each([&](Profile2D& p) -> std::vector<Point2>& { return p.regions[r].outer; }), true);
        for (std::size_t h = 0; h < first.regions[r].holes.size(); ++h)
            match_loops(each([&](Profile2D& p) -> std::vector<Point2>& { return p.regions[r].holes[h]; }), true);
    }
    for (std::size_t c = 0; c < first.curves.size(); ++c)
        match_loops(each([&](Profile2D& p) -> std::vector<Point2>& { return p.curves[c]; }), false);
    return profiles;
}

Profile2D blended_profile(const Profile2D& start, const Profile2D& end, double w) {
    Profile2D out = start;
    auto blend = [w](std::vector<Point2>& loop, const std::vector<Point2>& target) {
        for (std::size_t i = 0; i < loop.size() && i < target.size(); ++i)
            loop[i] = {loop[i].x + (target[i].x - loop[i].x) * w, loop[i].y + (target[i].y - loop[i].y) * w};
    };
    for (std::size_t r = 0; r < out.regions.size(); ++r) {
        blend(out.regions[r].outer, end.regions[r].outer);
        for (std::size_t h = 0; h < out.regions[r].holes.size(); ++h) blend(out.regions[r].holes[h], end.regions[r].holes[h]);
    }
    for (std::size_t c = 0; c < out.curves.size(); ++c) blend(out.curves[c], end.curves[c]);
    return out;
}

Result<LocalMesh> sweep_sections(const Profile2D& first, const Profile2D& last, const std::vector<Section>& sections,
                                 bool closed) {
    const std::vector<LoopShape> loops = loop_shapes(first);
    const std::vector<LoopShape> last_loops = loop_shapes(last);
    bool matching = sections.size() >= 2 && last_loops.size() == loops.size();
    for (std::size_t l = 0; matching && l < loops.size(); ++l) matching = last_loops[l].points == loops[l].points;
    for (const Section& section : sections) {
        matching = matching && section.size() == loops.size();
        for (std::size_t l = 0; matching && l < loops.size(); ++l) matching = section[l].size() == loops[l].points;
    }
    if (!matching) return make_err(Error::invalid_parameter("Sweep sections do not match the profile"));

    LocalMesh mesh;
    const std::size_t count = sections.size();
    const std::size_t segments = closed ? count : count - 1;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        const std::size_t m = loops[l].points;
        for (std::size_t j = 0; j < edge_count(loops[l]); ++j) {
            const auto base = static_cast<uint32_t>(mesh.vertex_count());
            for (const Section& section : sections) {
                mesh.add_point(section[l][j]);
                mesh.add_point(section[l][(j + 1) % m]);
            }
            for (std::size_t k = 0; k < segments; ++k) {
                const uint32_t a = base + 2 * static_cast<uint32_t>(k), next = base + 2 * static_cast<uint32_t>((k + 1) % count);
                // Where the sections turn about the path the strip is twisted, and one diagonal
                // would shave a sliver off every quad; alternating them, the slivers cancel.
                if (k % 2 == 0) {
                    mesh.add_triangle(a, a + 1, next + 1);
                    mesh.add_triangle(a, next + 1, next);
                } else {
                    mesh.add_triangle(a, a + 1, next);
                    mesh.add_triangle(a + 1, next + 1, next);
                }
            }
        }
    }
    if (!closed) {
        if (auto caps = add_caps(first, sections.front(), false, mesh); !caps) return make_err(std::move(caps).error());
        if (auto caps = add_caps(last, sections.back(), true, mesh); !caps) return make_err(std::move(caps).error());
    }
    // A frame that mirrors the profile (or a sweep against the profile's normal) turns every
    // triangle inside out; the solid must enclose a positive volume.
    if (!mesh.empty()) {
        const Vec3 centre = mesh.positions.front();
        double volume = 0;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            volume += (mesh.positions[mesh.indices[t]] - centre)
                          .dot((mesh.positions[mesh.indices[t + 1]] - centre).cross(mesh.positions[mesh.indices[t + 2]] - centre));
        if (volume < 0)
            for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    }
    mesh.compute_normals();
    return mesh;
}

}  // namespace ostrel_geometry::processors
