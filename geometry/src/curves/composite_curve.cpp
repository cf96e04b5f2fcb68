// IfcCompositeCurve (and its subtypes that add nothing to the shape): segments joined end to end,
// each run along its parent curve or against it (SameSense). Segment i spans parameters i to i+1.

#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"
#include "segmented_curve.hpp"
#include "ostrel/geometry/type_match.hpp"

namespace ostrel_geometry {
namespace {

// One piece of the composite, covering the whole range of its parent from start() to end(). The
// curve must not be null.
struct Segment {
    SharedCurve curve;
    bool same_sense = true;
    // The parent's parameter at fraction u of the segment.
    double parameter(double u) const {
        // Swapping the ends is all that SameSense = false does: on a parent running from 0 to 10,
        // u = 0.25 gives 7.5 instead of 2.5.
        const double a = same_sense ? curve->start() : curve->end();
        const double b = same_sense ? curve->end() : curve->start();
        return a + (b - a) * u;
    }
};

// Turns a parameter into a segment index and a fraction, then leaves the geometry to the parent
// curve. Tangents and arc lengths are not overridden, so they come from the numerical defaults in
// Curve, which call point_at.
class CompositeCurve final : public Curve {
public:
    explicit CompositeCurve(std::vector<Segment> segments) : segments_(std::move(segments)) {}
    double start() const override { return 0; }
    double end() const override { return static_cast<double>(segments_.size()); }

    Vec3 point_at(double t) const override {
        if (segments_.empty()) return {};
        auto [i, u] = locate(t);
        return segments_[i].curve->point_at(segments_[i].parameter(u));
    }

    double parameter_of(const Vec3& p) const override {
        double best = 0, best_distance = INFINITY;
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            const Segment& s = segments_[i];
            // The parent finds its own nearest parameter, and the segment with the smallest
            // distance wins. The negated test below also skips a NaN distance, and on a tie the
            // earlier segment stays.
            const double t = s.curve->parameter_of(p);
            const double distance = (s.curve->point_at(t) - p).length();
            if (!(distance < best_distance)) continue;
            const double a = s.parameter(0), b = s.parameter(1);
            // Inverse of Segment::parameter: for a reversed parent from 10 to 0, t = 7.5 gives
            // 0.25. A parent of zero length gets fraction 0 rather than a division by zero.
            const double u = b != a ? std::clamp((t - a) / (b - a), 0.0, 1.0) : 0.0;
            best_distance = distance;
            best = static_cast<double>(i) + u;
        }
        return best;
    }

    void sample(double t0, double t1, CurveSampler& out) const override {
        if (segments_.empty() || !std::isfinite(t0) || !std::isfinite(t1)) return;
        const double last = static_cast<double>(segments_.size());
        t0 = std::clamp(t0, 0.0, last);
        t1 = std::clamp(t1, 0.0, last);
        // An empty range adds no points. Past this test lo is below hi, which guarantees final >=
        // first and keeps the unsigned difference in the loop from wrapping.
        if (!(t0 != t1)) return;
        const bool forward = t1 > t0;
        const double lo = std::min(t0, t1), hi = std::max(t0, t1);
        const auto first = static_cast<std::size_t>(std::min(std::floor(lo), last - 1));
        // Rounding hi up and subtracting one leaves out a segment that is merely touched at its
        // start: 0.5 to 2 visits segments 0 and 1, not 2.
        const auto final = static_cast<std::size_t>(std::min(std::ceil(hi), last) - 1);
        for (std::size_t k = 0; k <= final - first; ++k) {
            const std::size_t i = forward ? first + k : final - k;
            const Segment& s = segments_[i];
            const double base = static_cast<double>(i);
            // The part of this segment inside the range: for 0.5 to 2, segment 0 runs from 0.5 to
            // 1 and segment 1 from 0 to 1.
            const double u0 = std::clamp(lo - base, 0.0, 1.0), u1 = std::clamp(hi - base, 0.0, 1.0);
            // Going backward reverses both the segment order and the fractions within each
            // segment. Neighbours both emit their joint, and CurveSampler::push drops the repeat
            // when the two points coincide.
            if (forward) s.curve->sample(s.parameter(u0), s.parameter(u1), out);
            else s.curve->sample(s.parameter(u1), s.parameter(u0), out);
            // sample returns nothing, so the sampler itself has to be asked whether its budget ran
            // out.
            if (out.exhausted()) return;
        }
    }

private:
    std::pair<std::size_t, double> locate(double t) const {
        const double last = static_cast<double>(segments_.size());
        // The negated comparisons send NaN to the start and keep the index in range: with three
        // segments, t = 3 gives segment 2 at fraction 1, not a segment 3. At least one segment
        // must exist.
        if (!(t > 0)) return {0, 0.0};
        if (!(t < last)) return {segments_.size() - 1, 1.0};
        const auto i = static_cast<std::size_t>(t);
        return {i, t - static_cast<double>(i)};
    }

    std::vector<Segment> segments_;
};

}  // namespace

namespace curves {

using namespace detail;

Result<SharedCurve> read_composite_curve(const ostrel_model::DecodedEntity& entity, CurveReader& curves) {
    const auto* items = list_at(entity, 0);
    if (!items) return make_err(Error::missing("Missing Segments", 0));
    // IFC4X3 alignments build composite curves of IfcCurveSegment, parameterised by length.
    if (!items->empty())
        if (auto first = (*items)[0].as_entity_ref())
            if (auto segment = curves.resolver().peek(*first); segment && is_type(segment->ifc_type(), "IfcCurveSegment")) {
                // The first item alone decides this path; the whole list then goes to the curve
                // segment reader.
                auto curve = read_curve_segments(*items, curves);
                if (!curve) return make_err(std::move(curve).error());
                return SharedCurve(std::move(curve).value());
            }
    std::vector<Segment> segments;
    for (const auto& item : *items) {
        auto id = item.as_entity_ref();
        // An item that is not a reference is passed over, whereas a reference that finds no entity
        // fails the whole curve.
        if (!id) continue;
        ostrel_model::SharedEntity segment = curves.resolver().peek(*id);
        if (!segment) return make_err(Error::not_found(*id));
        if (!is_type(segment->ifc_type(), "IfcCompositeCurveSegment") &&
            !is_type(segment->ifc_type(), "IfcReparametrisedCompositeCurveSegment"))
            return make_err(Error::unsupported("Segment type " + segment->ifc_type().debug_name()));
        auto parent_id = segment->ref_at(2);
        if (!parent_id) return make_err(Error::missing("Missing ParentCurve", 2));
        // Reading through the CurveReader shares parents already built and counts the nesting
        // depth, so a composite that contains itself ends in an error instead of endless
        // recursion.
        auto parent = curves.read(*parent_id);
        if (!parent) return make_err(std::move(parent).error());
        const ostrel_model::AttributeValue* sense = segment->attribute(1);
        // Only an explicit false reverses the segment; a missing or unreadable SameSense counts as
        // true.
        segments.push_back({parent.value(), !(sense && sense->as_bool() == false)});
    }
    // Also reached when the list had items but none of them was a reference.
    if (segments.empty()) return make_err(Error::invalid_profile("Composite curve has no segments"));
    return SharedCurve(std::make_shared<CompositeCurve>(std::move(segments)));
}

}  // namespace curves
}  // namespace ostrel_geometry
