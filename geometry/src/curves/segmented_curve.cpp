// IfcCurveSegment and the curves made of them (IfcCompositeCurve with IfcCurveSegment segments,
// the horizontal and vertical parts of an IfcGradientCurve).

#include "segmented_curve.hpp"

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "curve_kinds.hpp"
#include "ostrel/geometry/transform.hpp"
#include "ostrel/geometry/type_match.hpp"

namespace ostrel_geometry {

using ostrel_model::AttributeValue;
using ostrel_model::DecodedEntity;
using namespace detail;

// Joins stretches of parent curves into one curve measured by length, and reads such stretches
// from their entities. read_piece works out where on the parent a stretch starts, which way it
// runs, how long it is and the matrix that moves it into place; the constructor adds up the
// lengths in starts_. point_at and tangent_at find the piece for a length, convert the rest to a
// parent parameter and apply the matrix. sample and parameter_of both rely on sample_parameters to
// choose where the curve is looked at.
SegmentedCurve::SegmentedCurve(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
    starts_.push_back(0);
    // Lengths 3 and 5 give starts_ 0, 3, 8, one entry more than there are pieces, so starts_[i +
    // 1] is the end of piece i.
    for (const Piece& piece : pieces_) starts_.push_back(starts_.back() + piece.length);
}

std::size_t SegmentedCurve::piece_at(double u) const {
    if (pieces_.size() < 2) return 0;
    // Only the inner boundaries are searched, so a u before the start falls to the first piece and
    // one past the end to the last. With starts_ 0, 3, 8, u = 3 already belongs to piece 1.
    const auto found = std::upper_bound(starts_.begin() + 1, starts_.end() - 1, u);
    return static_cast<std::size_t>(found - (starts_.begin() + 1));
}

Vec3 SegmentedCurve::point_at(double u) const {
    if (pieces_.empty()) return {};
    const std::size_t i = piece_at(u);
    const Piece& piece = pieces_[i];
    return piece.placement.transform_point(piece.parent->point_at(piece.parent_parameter(u - starts_[i])));
}

Vec3 SegmentedCurve::tangent_at(double u) const {
    if (pieces_.empty()) return {};
    const std::size_t i = piece_at(u);
    const Piece& piece = pieces_[i];
    // A piece run against its parent's parameter travels the opposite way, hence the factor sense.
    const Vec3 d = piece.placement.transform_direction(piece.parent->tangent_at(piece.parent_parameter(u - starts_[i]))) * piece.sense;
    const double length = d.length();
    return length > 0 && std::isfinite(length) ? d * (1.0 / length) : Vec3{};
}

double SegmentedCurve::parameter_of(const Vec3& p) const {
    // The nearest of the drawn points, then refined by halving the bracket around it.
    const std::vector<double> row = sample_parameters(start(), end(), Tessellation(), 1 << 16);
    double best = 0, best_distance = INFINITY, step = end() / 64;
    for (std::size_t k = 0; k < row.size(); ++k) {
        const double d = (point_at(row[k]) - p).length();
        if (d < best_distance) best_distance = d, best = row[k];
        // The step grows to the widest gap between drawn points, so the first bracket reaches the
        // neighbours of the best one.
        if (k > 0) step = std::max(step, row[k] - row[k - 1]);
    }
    for (int k = 0; k < 60 && step > 1e-12; ++k, step /= 2)
        for (double u : {std::max(0.0, best - step), std::min(end(), best + step)})
            if (const double d = (point_at(u) - p).length(); d < best_distance) best_distance = d, best = u;
    return best;
}

std::vector<double> SegmentedCurve::sample_parameters(double u0, double u1, const Tessellation& tessellation,
                                                      std::size_t budget) const {
    std::vector<double> out;
    if (!std::isfinite(u0) || !std::isfinite(u1)) return out;
    const double lo = std::clamp(std::min(u0, u1), 0.0, end()), hi = std::clamp(std::max(u0, u1), 0.0, end());
    for (std::size_t i = 0; i < pieces_.size() && out.size() < budget; ++i) {
        const double a = std::max(lo, starts_[i]), b = std::min(hi, starts_[i + 1]);
        if (b < a) continue;
        const Piece& piece = pieces_[i];
        CurveSampler parent_points(tessellation, budget);
        // Only the number of points the parent draws is used. Five points mean four equal steps of
        // length from a to b, not the parent's own spacing.
        piece.parent->sample(piece.parent_parameter(a - starts_[i]), piece.parent_parameter(b - starts_[i]), parent_points);
        const std::size_t drawn = parent_points.points().size(), steps = drawn > 1 ? drawn - 1 : 1;
        for (std::size_t j = 0; j <= steps && out.size() < budget; ++j) {
            const double u = a + (b - a) * static_cast<double>(j) / static_cast<double>(steps);
            // Neighbouring pieces both produce their shared boundary; keeping only increasing
            // values drops the repeat.
            if (out.empty() || u > out.back()) out.push_back(u);
        }
    }
    // The row is built upwards and turned round at the end for a backward run.
    if (u1 < u0) std::reverse(out.begin(), out.end());
    return out;
}

void SegmentedCurve::sample(double u0, double u1, CurveSampler& out) const {
    for (double u : sample_parameters(u0, u1, out.tessellation(), out.budget()))
        if (!out.push(point_at(u))) return;
}

namespace {

// SegmentStart and SegmentLength: a parameter of the parent curve (IfcParameterValue) or a
// length along it (the length measures).
struct CurveMeasure {
    double value = 0;
    bool is_parameter = false;
};

std::optional<CurveMeasure> curve_measure(const AttributeValue* attribute) {
    if (!attribute) return std::nullopt;
    const auto value = attribute->as_float();
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // Only a value typed as IfcParameterValue is a parameter; a bare number counts as a length.
    const bool parameter = attribute->kind() == ostrel_model::ValueKind::TypedValue && type_key(attribute->text_payload()) == type_key("IfcParameterValue");
    return CurveMeasure{*value, parameter};
}

// Curves whose parameter runs at one speed everywhere: their lengths are parameters times it.
bool constant_speed(const ostrel_model::IfcType& type) {
    for (const char* name : {"IfcLine", "IfcCircle", "IfcClothoid", "IfcSecondOrderPolynomialSpiral", "IfcThirdOrderPolynomialSpiral",
                             "IfcSeventhOrderPolynomialSpiral", "IfcSineSpiral", "IfcCosineSpiral"})
        if (is_type(type, name)) return true;
    return false;
}

// Central difference over a small step that grows with t, so that rounding does not swallow it at
// large parameters. A line with a step of length 2 gives 2.
double speed_at(const Curve& curve, double t) {
    const double h = 1e-4 * std::max(1.0, std::fabs(t));
    return (curve.point_at(t + h) - curve.point_at(t - h)).length() / (2 * h);
}

// Adds the straight distances between drawn points, so the result depends on the tessellation and
// the point budget. read_piece uses it for parents whose speed varies.
double chord_length(const Curve& curve, double t0, double t1, const Tessellation& tessellation, std::size_t budget) {
    CurveSampler sampler(tessellation, budget);
    curve.sample(t0, t1, sampler);
    double length = 0;
    for (std::size_t k = 1; k < sampler.points().size(); ++k) length += (sampler.points()[k] - sampler.points()[k - 1]).length();
    return length;
}

Result<SegmentedCurve::Piece> read_piece(const DecodedEntity& segment, CurveReader& curves) {
    auto parent_entity = required_ref(segment, 4, "Missing ParentCurve", curves.resolver());
    if (!parent_entity) return make_err(std::move(parent_entity).error());
    auto parent = curves.read(*parent_entity.value());
    if (!parent) return make_err(std::move(parent).error());
    const auto start = curve_measure(segment.attribute(2));
    if (!start) return make_err(Error::missing("Missing SegmentStart", 2));
    const auto length = curve_measure(segment.attribute(3));
    if (!length) return make_err(Error::missing("Missing SegmentLength", 3));

    SegmentedCurve::Piece piece;
    piece.parent = parent.value();
    // The parent may offer a replacement suited to this length. It has to be swapped in before
    // curve is bound and the speed measured, or both would describe the old one.
    if (auto sized = piece.parent->for_segment_length(length->value)) piece.parent = std::move(sized);
    const Curve& curve = *piece.parent;
    const bool uniform = constant_speed(parent_entity.value()->ifc_type());
    const double speed = uniform ? speed_at(curve, 0) : 0;
    if (uniform && !(speed > 0 && std::isfinite(speed))) return make_err(Error::invalid_parameter("Parent curve has no length"));
    piece.speed = speed;
    // Three ways to the parent's parameter: convert a given parameter, divide a length by the
    // constant speed, or search along the curve from 0. At speed 2 a start length of 6 is
    // parameter 3.
    piece.parent_start = start->is_parameter ? curve.parameter_from_ifc(start->value, curves.angle_scale())
                         : uniform           ? start->value / speed
                                             : curve.parameter_at_length(0, start->value);
    if (length->is_parameter) {
        const double span = curve.parameter_from_ifc(length->value, curves.angle_scale());
        piece.sense = span < 0 ? -1 : 1;
        // The sign has gone into sense, so length stays non-negative and starts_ never decreases.
        // A span of -3 at speed 2 gives sense -1 and length 6.
        piece.length = uniform ? std::fabs(span) * speed
                               : chord_length(curve, piece.parent_start, piece.parent_start + span, curves.tessellation(),
                                              curves.point_budget());
    } else {
        piece.sense = length->value < 0 ? -1 : 1;
        piece.length = std::fabs(length->value);
    }
    if (!std::isfinite(piece.parent_start) || !std::isfinite(piece.length))
        return make_err(Error::invalid_parameter("Curve segment is not finite"));

    // The parent's start and its direction of travel there go to the placement's origin and x axis.
    Matrix4 placement = Matrix4::identity();
    if (auto id = segment.ref_at(1))
        if (auto m = resolve_axis2_placement(*id, curves.resolver())) placement = *m;
    const Vec3 origin = curve.point_at(piece.parent_start);
    const Vec3 travel = curve.tangent_at(piece.parent_start) * piece.sense;
    // The turn is about z only, from the travel's x and y. Travel along (0,1) has phi = pi/2, and
    // turn_back brings it to (1,0).
    const double phi = std::atan2(travel.y, travel.x), c = std::cos(phi), s = std::sin(phi);
    const Matrix4 turn_back = Matrix4::from_axes({c, -s, 0}, {s, c, 0}, {0, 0, 1}, {0, 0, 0});
    // Applied from right to left: the stretch's start moves to the origin, is turned onto the x
    // axis, and only then goes to the placement.
    piece.placement = placement * turn_back * Matrix4::translation(origin * -1.0);
    return piece;
}

}  // namespace

// Items that are not references are skipped, whereas a reference that is not found or has another
// type fails the whole list.
Result<std::vector<ostrel_model::SharedEntity>> curve_segment_entities(const ostrel_model::AttributeList& segments,
                                                                       const ostrel_model::EntityResolver& resolver) {
    std::vector<ostrel_model::SharedEntity> out;
    for (const AttributeValue& item : segments) {
        auto id = item.as_entity_ref();
        if (!id) continue;
        ostrel_model::SharedEntity segment = resolver.peek(*id);
        if (!segment) return make_err(Error::not_found(*id));
        if (!is_type(segment->ifc_type(), "IfcCurveSegment"))
            return make_err(Error::unsupported("Segment type " + segment->ifc_type().debug_name()));
        out.push_back(std::move(segment));
    }
    return out;
}

Result<SegmentsOnBase> read_segments_on_base(const DecodedEntity& entity, CurveReader& curves) {
    const auto* segments = list_at(entity, 0);
    if (!segments) return make_err(Error::missing("Missing Segments", 0));
    auto base_id = entity.ref_at(2);
    if (!base_id) return make_err(Error::missing("Missing BaseCurve", 2));
    auto base = curves.read(*base_id);
    if (!base) return make_err(std::move(base).error());
    // segments is a borrowed pointer obtained from entity, so it must not be used after entity is
    // gone; base shares ownership.
    return SegmentsOnBase{segments, std::move(base).value()};
}

Result<std::shared_ptr<const SegmentedCurve>> read_curve_segments(const ostrel_model::AttributeList& segments, CurveReader& curves) {
    auto entities = curve_segment_entities(segments, curves.resolver());
    if (!entities) return make_err(std::move(entities).error());
    std::vector<SegmentedCurve::Piece> pieces;
    for (const ostrel_model::SharedEntity& segment : entities.value()) {
        if (!curves.enter()) return make_err(Error::invalid_parameter("Curve nesting too deep"));
        auto piece = read_piece(*segment, curves);
        // Leaving before the result is tested keeps enter and leave paired when a piece fails.
        curves.leave();
        if (!piece) return make_err(std::move(piece).error());
        pieces.push_back(std::move(piece).value());
    }
    if (pieces.empty()) return make_err(Error::invalid_profile("Composite curve has no segments"));
    return std::make_shared<const SegmentedCurve>(std::move(pieces));
}

namespace curves {

// Gives a lone segment as a curve of one piece, with parameters from 0 to its length.
Result<SharedCurve> read_curve_segment(const DecodedEntity& entity, CurveReader& curves) {
    auto piece = read_piece(entity, curves);
    if (!piece) return make_err(std::move(piece).error());
    return SharedCurve(std::make_shared<SegmentedCurve>(std::vector<SegmentedCurve::Piece>{std::move(piece).value()}));
}

}  // namespace curves
}  // namespace ostrel_geometry
