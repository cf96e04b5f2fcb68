#pragma once
// The axis of a revolved solid (plain or tapered): an IfcAxis1Placement in the profile's plane.

#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/router.hpp"
#include "ostrel/geometry/transform.hpp"

namespace ostrel_geometry::processors {

struct RevolutionAxis {
    Vec3 origin, direction;
    // p turned about the axis (right-handed) by the angle whose cosine and sine are given.
    Vec3 turn(const Vec3& p, double c, double s) const {
        const Vec3 v = p - origin;
        return origin + v * c + direction.cross(v) * s + direction * (direction.dot(v) * (1 - c));
    }
    double distance(const Vec3& p) const {
        const Vec3 v = p - origin;
        return (v - direction * direction.dot(v)).length();
    }
};

// The Axis attribute (index 2) of a revolved solid; the direction defaults to +Y.
inline Result<RevolutionAxis> read_revolution_axis(const ostrel_model::DecodedEntity& solid, const ItemContext& context) {
    using namespace detail;
    auto axis = solid.attribute_count() >= 3
                    ? required_ref(solid, 2, "Missing Axis", context.resolver)
                    : Result<ostrel_model::SharedEntity>(make_err(Error::missing("Missing Axis", 2)));
    if (!axis) return make_err(std::move(axis).error());
    auto location = required_ref(*axis.value(), 0, "Missing Location", context.resolver);
    if (!location) return make_err(std::move(location).error());
    if (!list_at(*location.value(), 0)) return make_err(Error::missing("Missing coordinates", 0));
    RevolutionAxis result{coordinates(*location.value()->attribute(0)), {0, 1, 0}};
    if (auto dir_id = axis.value()->ref_at(1))
        if (ostrel_model::SharedEntity dir = context.resolver.peek(*dir_id); dir && list_at(*dir, 0)) {
            const Vec3 v = read_triple(*dir->attribute(0), {0, 1, 0});
            const double len = v.length();
            if (len > 0.0 && std::isfinite(len)) result.direction = v * (1.0 / len);
        }
    return result;
}

}  // namespace ostrel_geometry::processors
