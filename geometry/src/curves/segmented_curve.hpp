#pragma once
// Curves built of IfcCurveSegment (IFC4X3 alignments): each segment takes a stretch of its parent
// curve and moves it so that the stretch starts at the segment's Placement, running along the
// placement's x axis. The curve's parameter is the arc length from its start.

#include <vector>

#include "ostrel/geometry/curves.hpp"

namespace ostrel_geometry {

class SegmentedCurve final : public Curve {
public:
    struct Piece {
        SharedCurve parent;
        double parent_start = 0;  // the parent's parameter where the piece starts
        double sense = 1;         // +1 along the parent's parameter, -1 against it
        double speed = 0;         // length per parent parameter; 0 where it varies
        double length = 0;
        Matrix4 placement;        // parent frame to the segment's place
        double parent_parameter(double u) const {
            return speed > 0 ? parent_start + sense * u / speed : parent->parameter_at_length(parent_start, sense * u);
        }
    };

    explicit SegmentedCurve(std::vector<Piece> pieces);
    double start() const override { return 0; }
    double end() const override { return starts_.empty() ? 0 : starts_.back(); }
    Vec3 point_at(double u) const override;
    Vec3 tangent_at(double u) const override;
    double parameter_at_length(double u, double s) const override { return u + s; }
    double parameter_of(const Vec3& p) const override;
    void sample(double u0, double u1, CurveSampler& out) const override;

    // The parameters from u0 to u1 (sorted the way they run) at which the curve is drawn: every
    // piece boundary and as many points inside each piece as its parent needs there.
    std::vector<double> sample_parameters(double u0, double u1, const Tessellation& tessellation, std::size_t budget) const;

private:
    std::size_t piece_at(double u) const;

    std::vector<Piece> pieces_;
    std::vector<double> starts_;  // the parameter at the start of each piece, then the total length
};

// The curve of a list of IfcCurveSegment (the Segments of an IfcCompositeCurve or an IfcGradientCurve).
Result<std::shared_ptr<const SegmentedCurve>> read_curve_segments(const ostrel_model::AttributeList& segments, CurveReader& curves);

// The entities of a list of IfcCurveSegment, in order; an error for one that is not found or not one.
Result<std::vector<ostrel_model::SharedEntity>> curve_segment_entities(const ostrel_model::AttributeList& segments,
                                                                       const ostrel_model::EntityResolver& resolver);

// The Segments (attribute 0) and the BaseCurve (attribute 2) of the curves laid along a base curve
// (IfcGradientCurve, IfcSegmentedReferenceCurve).
struct SegmentsOnBase {
    const ostrel_model::AttributeList* segments = nullptr;
    SharedCurve base;
};
Result<SegmentsOnBase> read_segments_on_base(const ostrel_model::DecodedEntity& entity, CurveReader& curves);

}  // namespace ostrel_geometry
