// IfcLine: point = Pnt + t * Dir, Dir an IfcVector (orientation times magnitude). The line is
// unbounded; on its own it is drawn over one vector length.

#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"

namespace ostrel_geometry {
namespace {

// Represents a line by an origin and a step vector, so that one unit of parameter covers the
// length of the step. read_line builds the step as a unit direction times the magnitude, and
// parameter_of inverts point_at by projection. Nothing clamps the parameter, so sample draws the
// two ends it is asked for, even outside 0 to 1.
class LineCurve final : public Curve {
public:
    LineCurve(const Vec3& origin, const Vec3& step) : origin_(origin), step_(step) {}
    double start() const override { return 0; }
    double end() const override { return 1; }
    Vec3 point_at(double t) const override { return origin_ + step_ * t; }
    double parameter_of(const Vec3& p) const override {
        const double len2 = step_.dot(step_);
        // Dividing by the squared length gives multiples of the step; a zero step has no direction
        // and gives 0.
        return len2 > 0 ? (p - origin_).dot(step_) / len2 : 0;
    }
    void sample(double t0, double t1, CurveSampler& out) const override {
        if (out.push(point_at(t0))) out.push(point_at(t1));
    }

private:
    Vec3 origin_, step_;
};

}  // namespace

namespace curves {

using namespace detail;

Result<SharedCurve> read_line(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    const auto& resolver = curves.resolver();
    auto point = required_ref(entity, 0, "Missing Pnt", resolver);
    if (!point) return make_err(std::move(point).error());
    if (!list_at(*point.value(), 0)) return make_err(Error::missing("Missing Coordinates", 0));
    auto vector = required_ref(entity, 1, "Missing Dir", resolver);
    if (!vector) return make_err(std::move(vector).error());
    Vec3 direction{1, 0, 0};
    if (auto orientation = vector.value()->attribute(0))
        if (auto d = point_of(*orientation, resolver)) direction = *d;
    const double length = direction.length();
    // A zero or non-finite orientation falls back to the x axis, as an unreadable one does above.
    direction = (length > 0 && std::isfinite(length)) ? direction * (1.0 / length) : Vec3{1, 0, 0};
    const double magnitude = number_at(*vector.value(), 1).value_or(1.0);
    return SharedCurve(std::make_shared<LineCurve>(coordinates(*point.value()->attribute(0)), direction * magnitude));
}

}  // namespace curves
}  // namespace ostrel_geometry
