/*
 * Reads a half-space record into a plane with an optional bounding polygon, then closes it into a
 * solid sized for one operand. Reading settles the direction of the normal, so the later step
 * needs no knowledge of the record. Building first extrudes a prism that extends past the
 * operand's bounds, from the polygon or from the enlarged bounds themselves, and then trims it by
 * the plane. The plane, the polygon's frame and the bounds must therefore share one coordinate
 * system.
 */
#include "half_spaces.hpp"

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/profiles.hpp"
#include "ostrel/geometry/transform.hpp"
#include "ostrel/geometry/type_match.hpp"

namespace ostrel_geometry::booleans {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// Corners run counter-clockwise as long as x0 < x1 and y0 < y1.
Profile2D rectangle(double x0, double y0, double x1, double y1) {
    return Profile2D{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {}};
}

// The farthest corner of the bounds from p.
double reach(const Bounds& b, const Vec3& p) {
    double far = 0;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of corner picks hi or lo on one axis: 5 is binary 101, so hi.x, lo.y, hi.z.
        const Vec3 c{corner & 1 ? b.hi.x : b.lo.x, corner & 2 ? b.hi.y : b.lo.y, corner & 4 ? b.hi.z : b.lo.z};
        far = std::max(far, (c - p).length());
    }
    return far;
}

}  // namespace

bool is_half_space(const ostrel_model::IfcType& type) {
    return is_type(type, "IfcHalfSpaceSolid") || is_type(type, "IfcBoxedHalfSpace") ||
           is_type(type, "IfcPolygonalBoundedHalfSpace");
}

Result<HalfSpace> read_half_space(const DecodedEntity& entity, const ItemContext& context) {
    const auto& resolver = context.resolver;
    auto surface = required_ref(entity, 0, "Missing BaseSurface", resolver);
    if (!surface) return make_err(std::move(surface).error());
    if (!is_type(surface.value()->ifc_type(), "IfcPlane"))
        return make_err(Error::unsupported("Half-space surface " + type_display_name(surface.value()->ifc_type())));
    auto position = surface.value()->ref_at(0);
    auto plane = position ? resolve_axis2_placement(*position, resolver) : std::nullopt;
    if (!plane) return make_err(Error::missing("Missing plane Position", 0));

    // Column 3 of the placement is the plane's origin; column 2 is its z axis, the plane's normal.
    const Vec3 origin{plane->at(0, 3), plane->at(1, 3), plane->at(2, 3)};
    Vec3 normal{plane->at(0, 2), plane->at(1, 2), plane->at(2, 2)};
    const double length = normal.length();
    // The negated comparison also rejects a NaN length, before the division below.
    if (!(length > 0) || !std::isfinite(length) || !origin.finite()) return make_err(Error::invalid_parameter("Degenerate plane"));
    normal = normal * (1.0 / length);
    // AgreementFlag true: the plane's normal points away from the material.
    const ostrel_model::AttributeValue* flag = entity.attribute(1);
    if (flag && flag->as_bool().value_or(true)) normal = normal * -1.0;
    // The offset uses the normal after any flip. Plane z = 3 with normal +z and a true flag gives
    // (0, 0, -1) and offset -3: a point at z = 1 yields -1 >= -3 and is material, one at z = 5
    // yields -5 and is not.
    HalfSpace out{normal, normal.dot(origin), std::nullopt, Matrix4::identity()};

    if (is_type(entity.ifc_type(), "IfcPolygonalBoundedHalfSpace")) {
        auto frame_id = entity.ref_at(2);
        auto frame = frame_id ? resolve_axis2_placement(*frame_id, resolver) : std::nullopt;
        if (!frame) return make_err(Error::missing("Missing Position", 2));
        auto boundary_id = entity.ref_at(3);
        if (!boundary_id) return make_err(Error::missing("Missing PolygonalBoundary", 3));
        CurveReader curves = context.curves();
        auto loop = read_closed_loop(*boundary_id, curves);
        if (!loop) return make_err(std::move(loop).error());
        if (loop.value().size() < 3) return make_err(Error::invalid_profile("Boundary has fewer than three points"));
        out.boundary = oriented(Profile2D{std::move(loop.value()), {}});
        out.boundary_frame = *frame;
    }
    return out;
}

ostrel_model::Result<Solid, SolidError> half_space_solid(const HalfSpace& half_space, const Bounds& around) {
    if (around.empty()) return ostrel_model::make_err(SolidError::Engine);
    // A margin keeps the solid's own faces clear of the operand's.
    const double margin = std::max(around.diagonal(), 1e-3) * 0.5;
    // Both branches replace this initial error. Bounds with zero diagonal still get a margin of
    // 0.0005, so neither extrusion has zero height.
    Result<LocalMesh> prism = make_err(Error::invalid_parameter(""));
    if (half_space.boundary) {
        const Matrix4& frame = half_space.boundary_frame;
        // No corner lies further from the frame's origin than reach, whatever way the axis points,
        // so going this far both ways passes the bounds at either end.
        const double half = reach(around, {frame.at(0, 3), frame.at(1, 3), frame.at(2, 3)}) + margin;
        // The translation stands right of the frame, so it moves along the frame's own z axis:
        // with half = 12 the prism runs from -12 to 12, a height of 24.
        prism = extrude_profile(*half_space.boundary, frame * Matrix4::translation({0, 0, -half}), 2 * half);
    } else {
        const Vec3 lo = around.lo - Vec3{margin, margin, margin}, hi = around.hi + Vec3{margin, margin, margin};
        prism = extrude_profile(rectangle(lo.x, lo.y, hi.x, hi.y), Matrix4::translation({0, 0, lo.z}), hi.z - lo.z);
    }
    if (!prism) return ostrel_model::make_err(SolidError::Engine);
    auto solid = Solid::from_mesh(prism.value());
    if (!solid) return solid;
    // Trimming comes last because the plane can only cut a solid that is already bounded.
    return solid.value().trimmed(half_space.normal, half_space.offset);
}

}  // namespace ostrel_geometry::booleans
