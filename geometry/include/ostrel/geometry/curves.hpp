#pragma once
// Curves: every IFC curve kind becomes a parametric Curve, and every Curve becomes a point list
// within the tessellation tolerance. Profiles, directrices and any later user (B-rep edges,
// half-space boundaries) read curves here; nothing else tessellates a curve.
//
// Adding a curve kind: one file in geometry/src/curves/ defining a reader
//   Result<std::shared_ptr<const Curve>> read_<kind>(const DecodedEntity&, CurveReader&)
// and one line in geometry/src/curves/curve_kinds.inc naming the IFC type and the reader.

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ostrel/geometry/mesh.hpp"
#include "ostrel/geometry/settings.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry {

// Collects the points of a sampled curve: drops a point equal to the one before it and stops
// (exhausted) once the point budget is spent, so that curves sharing sub-curves cannot amplify.
class CurveSampler {
public:
    CurveSampler(const Tessellation& tessellation, std::size_t point_budget)
        : tessellation_(tessellation), budget_(point_budget) {}
    const Tessellation& tessellation() const { return tessellation_; }
    // False once the budget is spent.
    bool push(const Vec3& p);
    bool exhausted() const { return exhausted_; }
    // The number of points this sampler accepts in all.
    std::size_t budget() const { return budget_; }
    std::vector<Vec3>& points() { return points_; }

private:
    const Tessellation& tessellation_;
    std::size_t budget_;
    bool exhausted_ = false;
    std::vector<Vec3> points_;
};

// A curve in file length units, in the frame of the entity that uses it. 2-D curves have z = 0.
class Curve {
public:
    virtual ~Curve() = default;
    // The natural parameter range, start to end.
    virtual double start() const = 0;
    virtual double end() const = 0;
    // Closed curves (circles, ellipses) whose parameter wraps every period().
    virtual double period() const { return 0; }
    virtual Vec3 point_at(double t) const = 0;
    // A trimming parameter as written in the file to this curve's parameter (conics read plane
    // angles in the model's unit).
    virtual double parameter_from_ifc(double value, double /*angle_scale*/) const { return value; }
    // The parameter of the point of the curve nearest to p.
    virtual double parameter_of(const Vec3& p) const = 0;
    // The unit tangent at t, pointing the way the parameter grows ((0, 0, 0) where the curve
    // stops). By default a central difference of point_at.
    virtual Vec3 tangent_at(double t) const;
    // The parameter reached from t after a signed arc length s along the curve. By default the
    // length is integrated numerically; curves that know their arc length say so.
    virtual double parameter_at_length(double t, double s) const;
    // Appends the points from t0 to t1 (backwards when t1 < t0), both ends included, with
    // straight pieces between them no farther from the curve than the tolerance.
    virtual void sample(double t0, double t1, CurveSampler& out) const = 0;
    // Curves whose shape depends on the length of the curve segment drawn from them (the sine and
    // cosine spirals) give their shape for that length; the others give nothing.
    virtual std::shared_ptr<const Curve> for_segment_length(double /*length*/) const { return nullptr; }

    void sample_all(CurveSampler& out) const { sample(start(), end(), out); }
};

using SharedCurve = std::shared_ptr<const Curve>;

// Reads the curves of one request: resolves entities, converts plane angles, memoises curves by
// id (shared sub-curves are read once) and cuts nesting that is too deep or cyclic.
class CurveReader {
public:
    CurveReader(const ostrel_model::EntityResolver& resolver, double angle_scale, Tessellation tessellation,
                std::size_t point_budget);

    Result<SharedCurve> read(ostrel_model::EntityId id);
    Result<SharedCurve> read(const ostrel_model::DecodedEntity& entity);
    // The whole curve as points (a closed curve repeats its first point at the end).
    Result<std::vector<Vec3>> points(ostrel_model::EntityId id);
    Result<std::vector<Vec3>> points(const Curve& curve);

    const ostrel_model::EntityResolver& resolver() const { return resolver_; }
    double angle_scale() const { return angle_scale_; }
    const Tessellation& tessellation() const { return tessellation_; }
    std::size_t point_budget() const { return point_budget_; }
    // Guards nested reads (curves in curves, profiles in profiles): false when too deep, which
    // also ends any cycle. Each successful enter() is paired with leave().
    bool enter();
    void leave() { --depth_; }

private:
    const ostrel_model::EntityResolver& resolver_;
    double angle_scale_;
    Tessellation tessellation_;
    std::size_t point_budget_;
    std::unordered_map<ostrel_model::EntityId, SharedCurve, ostrel_model::EntityIdHash> memo_;
    int depth_ = 0;
};

// Nested curve references (composite in trimmed in composite ...) deeper than this are refused.
inline constexpr int kMaxCurveNesting = 32;

// Segments of a polyline-like curve share this shape: a chain of points with the parameter i
// at point i (IfcPolyline's parameterisation).
class PolylineCurve final : public Curve {
public:
    explicit PolylineCurve(std::vector<Vec3> points) : points_(std::move(points)) {}
    double start() const override { return 0; }
    double end() const override { return points_.empty() ? 0 : static_cast<double>(points_.size() - 1); }
    Vec3 point_at(double t) const override;
    double parameter_of(const Vec3& p) const override;
    void sample(double t0, double t1, CurveSampler& out) const override;
    const std::vector<Vec3>& points() const { return points_; }

private:
    std::vector<Vec3> points_;
};

}  // namespace ostrel_geometry
