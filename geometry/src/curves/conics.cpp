// IfcCircle and IfcEllipse: parameter = angle in radians from the Position's x axis.

#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"
#include "ostrel/geometry/transform.hpp"

namespace ostrel_geometry {
namespace {

// A circle is the case of equal semi-axes. Points are formed in the plane of the frame and then
// transformed; the inverse frame serves parameter_of.
class ConicCurve final : public Curve {
public:
    ConicCurve(const Matrix4& frame, double semi_x, double semi_y) : frame_(frame), a_(semi_x), b_(semi_y) {
        // A frame that cannot be inverted falls back to identity, so parameter_of then reads the
        // point's coordinates as if they were local.
        if (!frame_.inverse(inverse_)) inverse_ = Matrix4::identity();
    }
    double start() const override { return 0; }
    double end() const override { return 2 * M_PI; }
    double period() const override { return 2 * M_PI; }
    Vec3 point_at(double t) const override { return frame_.transform_point({a_ * std::cos(t), b_ * std::sin(t), 0}); }
    // Trimming values arrive in the file's angle unit: 90 with a scale of pi / 180 becomes pi / 2.
    double parameter_from_ifc(double value, double angle_scale) const override { return value * angle_scale; }
    double parameter_of(const Vec3& p) const override {
        const Vec3 local = inverse_.transform_point(p);
        // Dividing by the semi-axes maps the ellipse to the unit circle, because the parameter is
        // not the polar angle. With axes 2 and 1, the local point (1.414, 0.707) gives pi / 4,
        // though its polar angle is about 27 degrees. A zero axis contributes 0 instead of
        // dividing.
        const double t = std::atan2(b_ != 0 ? local.y / b_ : 0.0, a_ != 0 ? local.x / a_ : 0.0);
        return t < 0 ? t + 2 * M_PI : t;
    }
    void sample(double t0, double t1, CurveSampler& out) const override {
        // The sign of the sweep carries the direction, so t1 below t0 runs the arc backward.
        const double sweep = t1 - t0;
        if (!std::isfinite(sweep)) return;
        // The larger semi-axis sets the segment count; nothing requires SemiAxis1 to be the longer
        // one.
        const int n = out.tessellation().arc_segments(std::max(std::fabs(a_), std::fabs(b_)), sweep);
        for (int i = 0; i <= n; ++i)
            if (!out.push(point_at(i == n ? t1 : t0 + sweep * i / n))) return;
    }

private:
    Matrix4 frame_, inverse_;
    double a_, b_;
};

// A missing or unresolvable Position is not an error: the conic then lies in the xy plane about
// the origin.
Matrix4 position_of(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    if (auto position = entity.ref_at(0))
        if (auto m = resolve_axis2_placement(*position, curves.resolver())) return *m;
    return Matrix4::identity();
}

}  // namespace

namespace curves {

using namespace detail;

Result<SharedCurve> read_circle(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto radius = required_number(entity, 1, "Radius");
    if (!radius) return make_err(std::move(radius).error());
    return SharedCurve(std::make_shared<ConicCurve>(position_of(entity, curves), radius.value(), radius.value()));
}

Result<SharedCurve> read_ellipse(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto a = required_number(entity, 1, "SemiAxis1");
    if (!a) return make_err(std::move(a).error());
    auto b = required_number(entity, 2, "SemiAxis2");
    if (!b) return make_err(std::move(b).error());
    return SharedCurve(std::make_shared<ConicCurve>(position_of(entity, curves), a.value(), b.value()));
}

}  // namespace curves
}  // namespace ostrel_geometry
