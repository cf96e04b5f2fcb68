// IfcTrimmedCurve: a piece of its basis curve between two trims, each a parameter value or a
// point, run in the basis curve's direction (SenseAgreement) or against it.

#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"
#include "ostrel/geometry/type_match.hpp"

namespace ostrel_geometry {
namespace {

class TrimmedCurve final : public Curve {
public:
    TrimmedCurve(SharedCurve basis, double t1, double t2) : basis_(std::move(basis)), t1_(t1), t2_(t2) {}
    double start() const override { return t1_; }
    double end() const override { return t2_; }
    Vec3 point_at(double t) const override { return basis_->point_at(t); }
    // On a closed basis the point's parameter is taken a whole number of turns into the trimmed
    // range (or to its nearer end), since the trims need not lie in the basis' first turn.
    double parameter_of(const Vec3& p) const override {
        const double t = basis_->parameter_of(p), period = basis_->period();
        if (!(period > 0) || !std::isfinite(t)) return t;
        const double lo = std::min(t1_, t2_), hi = std::max(t1_, t2_);
        double wrapped = lo + std::fmod(t - lo, period);
        if (wrapped < lo) wrapped += period;
        if (wrapped <= hi) return wrapped;
        return wrapped - hi < lo + period - wrapped ? hi : lo;
    }
    void sample(double t0, double t1, CurveSampler& out) const override { basis_->sample(t0, t1, out); }

private:
    SharedCurve basis_;
    double t1_, t2_;
};

// The trim's value on the basis curve: its parameter or its point, as MasterRepresentation
// prefers, else whichever is given.
std::optional<double> trim_parameter(const ostrel_model::AttributeValue* trim, const Curve& basis, bool prefer_point,
                                     CurveReader& curves) {
    const auto* values = trim ? trim->as_list() : nullptr;
    if (!values) return std::nullopt;
    std::optional<double> parameter, from_point;
    for (const auto& value : *values) {
        if (value.kind() == ostrel_model::ValueKind::EntityRef) {
            if (auto p = detail::point_of(value, curves.resolver())) from_point = basis.parameter_of(*p);
        } else if (auto number = value.as_float()) {
            parameter = basis.parameter_from_ifc(*number, curves.angle_scale());
        }
    }
    if (prefer_point) return from_point ? from_point : parameter;
    return parameter ? parameter : from_point;
}

}  // namespace

namespace curves {

Result<SharedCurve> read_trimmed_curve(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto basis_id = entity.ref_at(0);
    if (!basis_id) return make_err(Error::missing("Missing BasisCurve", 0));
    auto basis = curves.read(*basis_id);
    if (!basis) return make_err(std::move(basis).error());
    const Curve& curve = *basis.value();

    const ostrel_model::AttributeValue* master = entity.attribute(4);
    const bool prefer_point = master && master->as_enum() && equals_ignoring_case(*master->as_enum(), "CARTESIAN");
    auto t1 = trim_parameter(entity.attribute(1), curve, prefer_point, curves);
    if (!t1) return make_err(Error::missing("Missing Trim1", 1));
    auto t2 = trim_parameter(entity.attribute(2), curve, prefer_point, curves);
    if (!t2) return make_err(Error::missing("Missing Trim2", 2));
    const ostrel_model::AttributeValue* sense_value = entity.attribute(3);
    const bool sense = !(sense_value && sense_value->as_bool() == false);

    double a = *t1, b = *t2;
    if (!std::isfinite(a) || !std::isfinite(b)) return make_err(Error::invalid_parameter("Trim is not finite"));
    if (const double period = curve.period(); period > 0) {
        // On a closed curve the piece runs from Trim1 in the sense's direction until it meets
        // Trim2; equal trims give the whole curve.
        double d = std::fmod(b - a, period);
        if (sense) {
            if (d <= 0) d += period;
        } else {
            if (d >= 0) d -= period;
        }
        b = a + d;
    }
    return SharedCurve(std::make_shared<TrimmedCurve>(basis.value(), a, b));
}

}  // namespace curves
}  // namespace ostrel_geometry
