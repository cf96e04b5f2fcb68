/*
 * Turns curve entities into shared Curve objects and flattens them into points. A lookup by entity
 * type picks the reader function, which may call back into the same CurveReader for the curves it
 * is built from; the memo and the depth counter are shared by all these nested calls. Flattening
 * lets the curve push into a CurveSampler, which drops repeats and enforces the point budget, and
 * the result is accepted or refused as a whole.
 */
#include <cmath>
#include <string>
#include <unordered_map>

#include "curve_kinds.hpp"
#include "ostrel/geometry/type_match.hpp"

namespace ostrel_geometry {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::SharedEntity;

namespace {

using Reader = Result<SharedCurve> (*)(const DecodedEntity&, CurveReader&);

// Built on the first call from the same list that declares the readers, so a curve kind added
// there is both declared and found here.
const std::unordered_map<std::string, Reader>& readers() {
    static const std::unordered_map<std::string, Reader> table = {
#define CURVE_KIND(name, reader) {type_key(#name), &curves::reader},
#include "curve_kinds.inc"
#undef CURVE_KIND
    };
    return table;
}

}  // namespace

// False means stop: the budget is spent, and it stays so for every later call. A dropped repeat
// returns true, since the curve should go on.
bool CurveSampler::push(const Vec3& p) {
    if (exhausted_) return false;
    if (!points_.empty()) {
        const Vec3& last = points_.back();
        const double scale = std::max({1.0, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        // The tolerance follows the size of the coordinates: at 1e6 it is 1e-6. Testing this
        // before the budget lets a full sampler still accept a repeat of its last point.
        if ((p - last).length() <= 1e-12 * scale) return true;
    }
    if (points_.size() >= budget_) {
        exhausted_ = true;
        return false;
    }
    points_.push_back(p);
    return true;
}

CurveReader::CurveReader(const ostrel_model::EntityResolver& resolver, double angle_scale, Tessellation tessellation,
                         std::size_t point_budget)
    : resolver_(resolver), angle_scale_(angle_scale), tessellation_(tessellation), point_budget_(point_budget) {}

Result<SharedCurve> CurveReader::read(EntityId id) {
    if (auto found = memo_.find(id); found != memo_.end()) return found->second;
    SharedEntity entity = resolver_.peek(id);
    if (!entity) return make_err(Error::not_found(id));
    return read(*entity);
}

Result<SharedCurve> CurveReader::read(const DecodedEntity& entity) {
    // Looked up again because callers can come here directly with an entity.
    if (auto found = memo_.find(entity.id()); found != memo_.end()) return found->second;
    auto reader = readers().find(type_key(entity.ifc_type()));
    if (reader == readers().end()) return make_err(Error::unsupported("Curve type " + entity.ifc_type().debug_name()));
    if (!enter()) return make_err(Error::invalid_parameter("Curve nesting too deep"));
    auto curve = reader->second(entity, *this);
    // No return may be placed between enter and leave, or the depth would stay raised for every
    // later read.
    leave();
    // Only successes are remembered. A failure may depend on how deep the call was nested, so the
    // entity can be tried again.
    if (curve) memo_[entity.id()] = curve.value();
    return curve;
}

bool CurveReader::enter() {
    // A curve or profile that leads back to itself nests without end; so does hostile input.
    if (depth_ >= kMaxCurveNesting) return false;
    // Raised only on success, so a refused enter needs no leave.
    ++depth_;
    return true;
}

Result<std::vector<Vec3>> CurveReader::points(EntityId id) {
    auto curve = read(id);
    if (!curve) return make_err(std::move(curve).error());
    return points(*curve.value());
}

Result<std::vector<Vec3>> CurveReader::points(const Curve& curve) {
    CurveSampler sampler(tessellation_, point_budget_);
    curve.sample_all(sampler);
    // An exhausted sampler holds only the beginning of the curve, so its points are refused rather
    // than returned cut short.
    if (sampler.exhausted()) return make_err(Error::invalid_parameter("Curve has too many points"));
    for (const Vec3& p : sampler.points())
        if (!p.finite()) return make_err(Error::invalid_parameter("Curve has non-finite points"));
    return std::move(sampler.points());
}

}  // namespace ostrel_geometry
