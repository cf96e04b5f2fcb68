// IfcExtrudedAreaSolidTapered: an extrusion whose profile turns into EndSweptArea on the way, as
// in tapered ducts, air terminals and haunched beams. Corresponding points of the two profiles are
// joined by straight edges.

#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/profiles.hpp"
#include "ostrel/geometry/transform.hpp"
#include "processors.hpp"
#include "swept_sections.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// Serves both ends of the solid: the caller gives the attribute index and the text for a missing
// reference, and both calls share one CurveReader.
Result<Profile2D> read_area(const DecodedEntity& solid, std::size_t index, const char* missing, const ItemContext& context,
                            CurveReader& curves) {
    auto area = required_ref(solid, index, missing, context.resolver);
    if (!area) return make_err(std::move(area).error());
    auto profile = read_profile(*area.value(), curves);
    if (!profile) return make_err(std::move(profile).error());
    return usable_profile(std::move(profile).value());
}

class ExtrudedAreaSolidTapered final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcExtrudedAreaSolidTapered"}; }

    // Everything that can refuse the solid cheaply comes first: the profiles, the direction, the
    // depth and the triangle budget. The sections are built only after that.
    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        CurveReader curves = context.curves();
        auto start = read_area(entity, 0, "Missing SweptArea", context, curves);
        if (!start) return make_err(std::move(start).error());
        auto end = read_area(entity, 4, "Missing EndSweptArea", context, curves);
        if (!end) return make_err(std::move(end).error());
        // Both profiles are moved in, so start and end must not be used after this. The result
        // keeps their order: the start section in front, the end section at the back.
        auto matched = matched_profiles({std::move(start).value(), std::move(end).value()});
        if (!matched) return make_err(std::move(matched).error());

        auto direction_id = entity.ref_at(2);
        if (!direction_id) return make_err(Error::missing("Missing ExtrudedDirection", 2));
        const auto direction = resolve_direction(*direction_id, context.resolver);
        if (!direction) return make_err(Error::not_found(*direction_id));
        const double length = direction->length();
        // The negated test also catches NaN. A direction without length is an error here, whereas
        // the plain extrusion falls back to +z.
        if (!(length > 0) || !std::isfinite(length)) return make_err(Error::invalid_parameter("ExtrudedDirection has no length"));
        const Vec3 d = *direction * (1.0 / length);
        // A direction in the profile's plane sweeps no volume.
        if (!(std::fabs(d.z) > 1e-9)) return make_err(Error::invalid_parameter("ExtrudedDirection lies in the profile plane"));
        auto depth = required_number(entity, 3, "Depth");
        if (!depth) return make_err(std::move(depth).error());
        // Depth is a distance along the direction and must be positive; a downward sweep comes
        // from a negative d.z instead.
        if (!(depth.value() > 0) || !std::isfinite(depth.value())) return make_err(Error::invalid_parameter("Depth must be positive"));

        // These refer into matched, which has to stay alive until the sweep is done.
        const Profile2D &first = matched.value().front(), &last = matched.value().back();
        // The count assumes two sections and the same false flag that sweep_sections gets below,
        // so the two calls must change together.
        if (!context.within_budget(sweep_triangle_count(first, 2, false)))
            return make_err(Error::invalid_parameter(reason::kBudget));
        // The depth runs along the direction and is not the height: with d = (0, 0.6, 0.8) and a
        // depth of 5, the end profile sits 3 to the side and 4 up.
        const Vec3 top = d * depth.value();
        auto bottom_section = section_of(first, [](Point2 p) { return Vec3{p.x, p.y, 0}; });
        // The end section is only shifted, never turned, so it stays parallel to the start section
        // even when the direction is oblique.
        auto top_section = section_of(last, [&](Point2 p) { return Vec3{p.x, p.y, 0} + top; });
        auto mesh = sweep_sections(first, last, {std::move(bottom_section), std::move(top_section)}, false);
        if (!mesh) return mesh;
        // Position is optional: when it is unset or gives no transform, the mesh stays in its own
        // frame and no error is raised.
        if (auto pos = entity.ref_at(1))
            if (auto m = extract_position_transform(*pos, context.resolver)) mesh.value().transform(*m);
        return mesh;
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_extruded_area_solid_tapered() {
    return std::make_shared<ExtrudedAreaSolidTapered>();
}

}  // namespace ostrel_geometry::processors
