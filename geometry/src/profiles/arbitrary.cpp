// Profiles bounded by curves, and profiles derived from others by a 2-D transformation.

#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "profile_kinds.hpp"

namespace ostrel_geometry::profiles {

using ostrel_model::DecodedEntity;
using namespace detail;

Result<Profile2D> read_arbitrary_closed(const DecodedEntity& profile, CurveReader& curves) {
    auto curve = profile.ref_at(2);
    if (!curve) return make_err(Error::missing("Missing OuterCurve", 2));
    auto outer = read_closed_loop(*curve, curves);
    if (!outer) return make_err(std::move(outer).error());
    if (outer.value().size() < 3) return make_err(Error::invalid_profile("Profile must have at least 3 points"));
    return Profile2D(std::move(outer).value());
}

// Inner curves that cannot be read, or have fewer than 3 points, are left out.
Result<Profile2D> read_arbitrary_with_voids(const DecodedEntity& profile, CurveReader& curves) {
    auto curve = profile.ref_at(2);
    if (!curve) return make_err(Error::missing("Missing OuterCurve", 2));
    auto outer = read_closed_loop(*curve, curves);
    if (!outer) return make_err(std::move(outer).error());
    if (outer.value().size() < 3) return make_err(Error::invalid_profile("Outer profile must have at least 3 points"));
    std::vector<std::vector<Point2>> holes;
    if (const auto* inner = list_at(profile, 3))
        for (const auto& item : *inner)
            if (auto id = item.as_entity_ref()) {
                auto hole = read_closed_loop(*id, curves);
                if (hole && hole.value().size() >= 3) holes.push_back(std::move(hole).value());
            }
    return Profile2D(std::move(outer).value(), std::move(holes));
}

// IfcDerivedProfileDef (and IfcMirroredProfileDef): the parent profile moved, turned and scaled
// by an IfcCartesianTransformationOperator2D(nonUniform): Axis1 0, Axis2 1, LocalOrigin 2,
// Scale 3, Scale2 4. A mirroring operator is undone by the orientation step of read_profile.
Result<Profile2D> read_derived(const DecodedEntity& profile, CurveReader& curves) {
    auto parent_id = profile.ref_at(2);
    if (!parent_id) return make_err(Error::missing("Missing ParentProfile", 2));
    auto parent = read_profile(*parent_id, curves);
    if (!parent) return parent;
    Profile2D shape = std::move(parent).value();
    if (is_type(profile.ifc_type(), "IfcMirroredProfileDef") && !profile.ref_at(3)) {
        // The operator is derived: a mirror about the profile's y axis.
        shape.for_each_loop([](std::vector<Point2>& loop) {
            for (Point2& p : loop) p.x = -p.x;
        });
        return shape;
    }
    auto op = required_ref(profile, 3, "Missing Operator", curves.resolver());
    if (!op) return make_err(std::move(op).error());
    const DecodedEntity& e = *op.value();
    const auto& resolver = curves.resolver();
    auto axis = [&](std::size_t index, Vec3 fallback) {
        if (const auto* a = e.attribute(index))
            if (auto v = point_of(*a, resolver)) {
                const double len = std::hypot(v->x, v->y);
                if (len > 0 && std::isfinite(len)) return Vec3{v->x / len, v->y / len, 0};
            }
        return fallback;
    };
    const Vec3 x = axis(0, {1, 0, 0});
    const Vec3 y = axis(1, {-x.y, x.x, 0});
    Vec3 origin;
    if (const auto* o = e.attribute(2))
        if (auto v = point_of(*o, resolver)) origin = *v;
    const double scale = number_at(e, 3).value_or(1.0);
    const double scale2 = number_at(e, 4).value_or(scale);
    auto move = [&](std::vector<Point2>& loop) {
        for (Point2& p : loop) {
            const double sx = p.x * scale, sy = p.y * scale2;
            p = {origin.x + x.x * sx + y.x * sy, origin.y + x.y * sx + y.y * sy};
        }
    };
    shape.for_each_loop(move);
    return shape;
}

}  // namespace ostrel_geometry::profiles
