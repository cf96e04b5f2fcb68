// IfcRevolvedAreaSolid: the profile turned by Angle about Axis (an IfcAxis1Placement in the
// profile plane), placed by Position. Every loop sweeps a closed surface; a partial turn is
// closed by the profile at both ends.

#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/profiles.hpp"
#include "ostrel/geometry/transform.hpp"
#include "processors.hpp"
#include "revolution_axis.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// A turn this close to 2 pi counts as full: the end coincides with the start.
constexpr double kFullTurn = 2 * M_PI - M_PI / 100;

class RevolvedAreaSolid final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcRevolvedAreaSolid"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto area = required_ref(entity, 0, "Missing SweptArea", context.resolver);
        if (!area) return make_err(std::move(area).error());
        auto axis = read_revolution_axis(entity, context);
        if (!axis) return make_err(std::move(axis).error());
        auto angle_value = required_number(entity, 3, "Angle");
        if (!angle_value) return make_err(std::move(angle_value).error());
        const double angle = angle_value.value() * context.angle_scale;
        if (!std::isfinite(angle) || angle == 0) return make_err(Error::invalid_parameter("Angle must not be zero"));

        CurveReader curves = context.curves();
        auto profile = read_profile(*area.value(), curves);
        if (!profile) return make_err(std::move(profile).error());
        Profile2D& shape = profile.value();
        std::erase_if(shape.regions, [](const ProfileRegion& region) { return region.outer.size() < 3; });
        std::erase_if(shape.curves, [](const std::vector<Point2>& curve) { return curve.size() < 2; });
        if (shape.empty()) return make_err(Error::invalid_profile("Profile must have at least 3 vertices"));

        // Area loops wrap around; the polylines of a curve profile sweep open surfaces.
        struct Loop {
            const std::vector<Point2>* points;
            bool closed;
        };
        std::vector<Loop> loops;
        shape.for_each_loop([&](std::vector<Point2>& loop) { loops.push_back({&loop, true}); });
        for (std::size_t k = loops.size() - shape.curves.size(); k < loops.size(); ++k) loops[k].closed = false;
        const std::size_t edges = shape.point_count();
        double radius = 0;
        for (const Loop& loop : loops)
            for (const Point2& p : *loop.points) radius = std::max(radius, axis.value().distance({p.x, p.y, 0}));

        const bool full = std::fabs(angle) >= kFullTurn;
        const double sweep = full ? (angle > 0 ? 2 * M_PI : -2 * M_PI) : angle;
        const int n = context.tessellation().arc_segments(radius, sweep);
        if (!context.within_budget(2 * static_cast<uint64_t>(n) * edges + 4 * edges))
            return make_err(Error::invalid_parameter(reason::kBudget));

        std::vector<double> cosines(static_cast<std::size_t>(n) + 1), sines(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) {
            // A full turn ends exactly where it started.
            const double theta = (i == n && full) ? 0.0 : sweep * i / n;
            cosines[static_cast<std::size_t>(i)] = std::cos(theta);
            sines[static_cast<std::size_t>(i)] = std::sin(theta);
        }
        LocalMesh mesh;
        // Every profile edge sweeps its own strip, so that normals stay sharp across profile
        // corners and smooth around the turn.
        for (const Loop& loop : loops) {
            const std::size_t m = loop.points->size();
            for (std::size_t j = 0; j + (loop.closed ? 0 : 1) < m; ++j) {
                const Point2 a = (*loop.points)[j], b = (*loop.points)[(j + 1) % m];
                const auto base = static_cast<uint32_t>(mesh.vertex_count());
                for (std::size_t i = 0; i <= static_cast<std::size_t>(n); ++i) {
                    mesh.add_point(axis.value().turn({a.x, a.y, 0}, cosines[i], sines[i]));
                    mesh.add_point(axis.value().turn({b.x, b.y, 0}, cosines[i], sines[i]));
                }
                for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
                    const uint32_t p = base + 2 * i, q = p + 2;  // a and b on rings i and i+1
                    mesh.add_triangle(p, q, q + 1);
                    mesh.add_triangle(p, q + 1, p + 1);
                }
            }
        }
        if (!full)
            for (const ProfileRegion& region : shape.regions) add_caps(region, axis.value(), cosines.back(), sines.back(), mesh);
        // Which way the strips face depends on the side of the axis the profile lies on and on
        // the sense of the turn: the solid must enclose a positive volume.
        double volume = 0;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            volume += mesh.positions[mesh.indices[t]].dot(
                mesh.positions[mesh.indices[t + 1]].cross(mesh.positions[mesh.indices[t + 2]]));
        if (volume < 0)
            for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
        mesh.compute_normals();
        if (auto pos = entity.ref_at(1))
            if (auto matrix = extract_position_transform(*pos, context.resolver)) mesh.transform(*matrix);
        return mesh;
    }

private:
    // The profile at the start (facing the way the strips leave it) and at the end.
    static void add_caps(const ProfileRegion& region, const RevolutionAxis& axis, double c, double s, LocalMesh& mesh) {
        auto triangulation = triangulate(region);
        if (!triangulation) return;
        const auto& t = triangulation.value();
        for (int end = 0; end < 2; ++end) {
            const auto base = static_cast<uint32_t>(mesh.vertex_count());
            for (const Point2& p : t.points)
                mesh.add_point(end ? axis.turn({p.x, p.y, 0}, c, s) : Vec3{p.x, p.y, 0});
            for (std::size_t k = 0; k + 2 < t.indices.size(); k += 3) {
                const auto a = base + static_cast<uint32_t>(t.indices[k]), b = base + static_cast<uint32_t>(t.indices[k + 1]),
                           d = base + static_cast<uint32_t>(t.indices[k + 2]);
                if (end) mesh.add_triangle(a, d, b);
                else mesh.add_triangle(a, b, d);
            }
        }
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_revolved_area_solid() { return std::make_shared<RevolvedAreaSolid>(); }

}  // namespace ostrel_geometry::processors
