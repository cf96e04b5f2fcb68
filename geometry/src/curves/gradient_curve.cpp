// IfcGradientCurve (IFC4X3): an alignment in 3-D. BaseCurve gives the plan (x, y) at each distance
// along it; the Segments draw the elevation against that distance, in a plane whose x is the
// distance and y the height. The parameter is the distance along the plan.

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"
#include "segmented_curve.hpp"

namespace ostrel_geometry {
namespace {

class GradientCurve final : public Curve {
public:
    GradientCurve(std::shared_ptr<const SegmentedCurve> plan, std::shared_ptr<const SegmentedCurve> profile)
        : plan_(std::move(plan)), profile_(std::move(profile)) {}
    double start() const override { return 0; }
    double end() const override { return plan_->end(); }
    Vec3 point_at(double u) const override {
        Vec3 p = plan_->point_at(u);
        p.z = profile_->point_at(profile_parameter(u)).y;
        return p;
    }
    double parameter_of(const Vec3& p) const override { return plan_->parameter_of({p.x, p.y, 0}); }
    // Distances along an alignment are measured on the plan.
    double parameter_at_length(double u, double s) const override { return u + s; }
    void sample(double u0, double u1, CurveSampler& out) const override {
        const Tessellation& tessellation = out.tessellation();
        std::vector<double> at = plan_->sample_parameters(u0, u1, tessellation, out.budget());
        // Vertical curves need their own points, wherever they fall on the plan.
        for (double v : profile_->sample_parameters(profile_parameter(u0), profile_parameter(u1), tessellation, out.budget())) {
            const double u = profile_->point_at(v).x;
            if (u > std::min(u0, u1) && u < std::max(u0, u1)) at.push_back(u);
        }
        if (u1 < u0) std::sort(at.begin(), at.end(), std::greater<>());
        else std::sort(at.begin(), at.end());
        for (double u : at)
            if (!out.push(point_at(u))) return;
    }

private:
    // The parameter of the elevation curve at plan distance u: where its x reaches u.
    double profile_parameter(double u) const {
        double v = u - profile_->point_at(0).x;
        for (int iteration = 0; iteration < 50 && std::isfinite(v); ++iteration) {
            const double error = profile_->point_at(v).x - u;
            if (std::fabs(error) <= 1e-10 * std::max(1.0, std::fabs(u))) break;
            // Elevation curves run forward in distance; a steep or backward stretch is stepped over slowly.
            v -= error / std::max(profile_->tangent_at(v).x, 0.1);
        }
        return std::isfinite(v) ? v : 0.0;
    }

    std::shared_ptr<const SegmentedCurve> plan_, profile_;
};

}  // namespace

namespace curves {

using namespace detail;

Result<SharedCurve> read_gradient_curve(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    auto read = read_segments_on_base(entity, curves);
    if (!read) return make_err(std::move(read).error());
    auto plan = std::dynamic_pointer_cast<const SegmentedCurve>(read.value().base);
    if (!plan) return make_err(Error::unsupported("BaseCurve is not made of curve segments"));
    auto profile = read_curve_segments(*read.value().segments, curves);
    if (!profile) return make_err(std::move(profile).error());
    return SharedCurve(std::make_shared<GradientCurve>(std::move(plan), std::move(profile).value()));
}

}  // namespace curves
}  // namespace ostrel_geometry
