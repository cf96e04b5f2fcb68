// IfcRevolvedAreaSolidTapered: a revolution whose profile turns into EndSweptArea on the way,
// blended evenly over the angle. The ends are always closed by the profiles, even after a full
// turn, since the end profile differs from the start.

#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/profiles.hpp"
#include "ostrel/geometry/transform.hpp"
#include "processors.hpp"
#include "revolution_axis.hpp"
#include "swept_sections.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

class RevolvedAreaSolidTapered final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcRevolvedAreaSolidTapered"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto axis = read_revolution_axis(entity, context);
        if (!axis) return make_err(std::move(axis).error());
        auto angle_value = required_number(entity, 3, "Angle");
        if (!angle_value) return make_err(std::move(angle_value).error());
        // Limits the sweep to one turn either way, so 3 pi becomes 2 pi. The sign survives and
        // sets the sense of the turn.
        const double angle = std::clamp(angle_value.value() * context.angle_scale, -2 * M_PI, 2 * M_PI);
        if (!std::isfinite(angle) || angle == 0) return make_err(Error::invalid_parameter("Angle must not be zero"));

        CurveReader curves = context.curves();
        Profile2D ends[2];
        for (int k = 0; k < 2; ++k) {
            // The start profile is attribute 0 and the end profile attribute 4; the solid fails if
            // either is missing or unusable.
            auto area = required_ref(entity, k ? 4 : 0, k ? "Missing EndSweptArea" : "Missing SweptArea", context.resolver);
            if (!area) return make_err(std::move(area).error());
            auto profile = read_profile(*area.value(), curves);
            if (!profile) return make_err(std::move(profile).error());
            auto usable = usable_profile(std::move(profile).value());
            if (!usable) return make_err(std::move(usable).error());
            ends[k] = std::move(usable).value();
        }
        // Blending pairs the points of both profiles, so everything below uses the matched pair;
        // the entries of ends have been moved from.
        auto matched = matched_profiles({std::move(ends[0]), std::move(ends[1])});
        if (!matched) return make_err(std::move(matched).error());
        // References into matched, which must outlive the sweep at the end.
        const Profile2D &first = matched.value().front(), &last = matched.value().back();

        // The widest reach of either end sets the step count. An even blend of two points is never
        // farther from the axis than the farther of the two, so the sections in between need no
        // check.
        double radius = 0;
        for (const Profile2D* profile : {&first, &last})
            for (const std::vector<Vec3>& loop : section_of(*profile, [](Point2 p) { return Vec3{p.x, p.y, 0}; }))
                for (const Vec3& p : loop) radius = std::max(radius, axis.value().distance(p));
        const int n = context.tessellation().arc_segments(radius, angle);
        // n steps have n + 1 sections, counting both ends. The budget is tested before any section
        // is built.
        if (!context.within_budget(sweep_triangle_count(first, static_cast<std::size_t>(n) + 1, false)))
            return make_err(Error::invalid_parameter(reason::kBudget));

        std::vector<Section> sections;
        sections.reserve(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) {
            // The cast avoids integer division, which would give 0 for every i below n. With n = 4
            // and an angle of pi, i = 1 gives w = 0.25: a quarter of the blend, turned by pi / 4.
            const double w = static_cast<double>(i) / n, c = std::cos(angle * w), s = std::sin(angle * w);
            // The blend happens in the flat profile plane and the turn follows, so one w drives
            // both the shape and the angle. Sections are stored in sweep order, from first at w =
            // 0 to last at w = 1.
            sections.push_back(section_of(blended_profile(first, last, w),
                                          [&](Point2 p) { return axis.value().turn({p.x, p.y, 0}, c, s); }));
        }
        auto mesh = sweep_sections(first, last, sections, false);
        if (!mesh) return mesh;
        // Position comes last because the axis and profiles are given in the solid's own frame.
        // Without a usable Position the mesh stays in that frame.
        if (auto pos = entity.ref_at(1))
            if (auto matrix = extract_position_transform(*pos, context.resolver)) mesh.value().transform(*matrix);
        return mesh;
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_revolved_area_solid_tapered() {
    return std::make_shared<RevolvedAreaSolidTapered>();
}

}  // namespace ostrel_geometry::processors
