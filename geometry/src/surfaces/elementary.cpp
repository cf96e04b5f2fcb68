// IfcPlane and IfcCylindricalSurface, in the frame of their Position.
// Plane: S(u, v) = O + u X + v Y. Cylinder: S(u, v) = O + R (cos u X + sin u Y) + v Z, u an angle
// in radians.

#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/transform.hpp"
#include "surface_kinds.hpp"

namespace ostrel_geometry {
namespace {

// The origin and axes of a placement, read off by sending (0, 0, 0) and the three unit directions
// through the matrix. Nothing is normalised here, yet parameters_of in Plane and Cylinder takes
// plain dot products with the axes, so they must be of unit length and at right angles.
struct Frame {
    Vec3 origin, x, y, z;
    explicit Frame(const Matrix4& m)
        : origin(m.transform_point({0, 0, 0})),
          x(m.transform_direction({1, 0, 0})),
          y(m.transform_direction({0, 1, 0})),
          z(m.transform_direction({0, 0, 1})) {}
};

Frame position_of(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    // An absent reference or a placement that does not resolve gives the identity frame, so the
    // surface is still read, set at the origin; the readers get no error from here.
    if (auto position = entity.ref_at(0))
        if (auto m = resolve_axis2_placement(*position, curves.resolver())) return Frame(*m);
    return Frame(Matrix4::identity());
}

class Plane final : public Surface {
public:
    explicit Plane(const Frame& frame) : f_(frame) {}
    ParameterBox domain() const override { return {-INFINITY, INFINITY, -INFINITY, INFINITY}; }
    bool flat() const override { return true; }
    Vec3 point(double u, double v) const override { return f_.origin + f_.x * u + f_.y * v; }
    Vec3 derivatives(double u, double v, Vec3& su, Vec3& sv) const override {
        su = f_.x, sv = f_.y;
        return point(u, v);
    }
    Point2 parameters_of(const Vec3& p, const Point2*) const override {
        // Unit axes make the dot products the inverse of point(). The part of d along z is
        // dropped, so a point off the plane maps to its foot on it.
        const Vec3 d = p - f_.origin;
        return {d.dot(f_.x), d.dot(f_.y)};
    }
    std::vector<double> lines_u(double a, double b, const Tessellation&) const override { return {a, b}; }
    std::vector<double> lines_v(double a, double b, const Tessellation&) const override { return {a, b}; }

private:
    Frame f_;
};

class Cylinder final : public Surface {
public:
    Cylinder(const Frame& frame, double radius) : f_(frame), r_(radius) {}
    ParameterBox domain() const override { return {0, 2 * M_PI, -INFINITY, INFINITY}; }
    double period_u() const override { return 2 * M_PI; }
    Vec3 point(double u, double v) const override {
        return f_.origin + f_.x * (r_ * std::cos(u)) + f_.y * (r_ * std::sin(u)) + f_.z * v;
    }
    Vec3 derivatives(double u, double v, Vec3& su, Vec3& sv) const override {
        // su x sv points away from the axis: at u = 0 it is R Y x Z = R X in a right-handed frame.
        su = f_.x * (-r_ * std::sin(u)) + f_.y * (r_ * std::cos(u));
        sv = f_.z;
        return point(u, v);
    }
    Point2 parameters_of(const Vec3& p, const Point2* guess) const override {
        const Vec3 d = p - f_.origin;
        double u = std::atan2(d.dot(f_.y), d.dot(f_.x));
        // atan2 gives -pi to pi, moved here into the domain's 0 to 2 pi; -pi/2 becomes 3 pi/2. The
        // distance from the axis does not matter, so p need not lie on the cylinder.
        if (u < 0) u += 2 * M_PI;
        // Whole turns bring u within half a turn of the guess, which keeps a boundary continuous
        // across the seam. With guess 6.2 and u = 0.1, round(0.97) = 1 gives u = 6.38, which lies
        // outside domain().
        if (guess) u += 2 * M_PI * std::round((guess->x - u) / (2 * M_PI));
        return {u, d.dot(f_.z)};
    }
    std::vector<double> lines_u(double a, double b, const Tessellation& tessellation) const override {
        return even_lines(a, b, tessellation.arc_segments(r_, b - a));
    }
    // Straight along v: one piece.
    std::vector<double> lines_v(double a, double b, const Tessellation&) const override { return {a, b}; }

private:
    Frame f_;
    double r_;
};

}  // namespace

SharedSurface plane_through(const Vec3& origin, const Vec3& normal) {
    const double length = normal.length();
    // Written as a negation so that a NaN length is refused too.
    if (!(length > 0) || !std::isfinite(length)) return nullptr;
    const Vec3 z = normal * (1.0 / length);
    // Any axis across the normal: the world axis least aligned with it.
    const Vec3 seed = std::fabs(z.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    // The seed cannot be parallel to z: what the projection leaves of it is longer than about 0.8
    // for the first seed and 0.6 for the second, so the length divided by is not zero.
    const Vec3 x = (seed - z * seed.dot(z)) * (1.0 / (seed - z * seed.dot(z)).length());
    Frame frame(Matrix4::identity());
    frame.origin = origin, frame.x = x, frame.y = z.cross(x), frame.z = z;
    return std::make_shared<Plane>(frame);
}

namespace surfaces {

Result<SharedSurface> read_plane(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    return SharedSurface(std::make_shared<Plane>(position_of(entity, curves)));
}

Result<SharedSurface> read_cylindrical_surface(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto radius = detail::required_number(entity, 1, "Radius");
    if (!radius) return make_err(std::move(radius).error());
    if (!(radius.value() > 0) || !std::isfinite(radius.value())) return make_err(Error::invalid_parameter("Radius must be positive"));
    return SharedSurface(std::make_shared<Cylinder>(position_of(entity, curves), radius.value()));
}

}  // namespace surfaces
}  // namespace ostrel_geometry
