/*
 * Turns the attributes of a sectioned item into cross-sections standing at each point of its
 * directrix. The stations and the profiles are read separately as lists of equal length, and the
 * curve is then sampled from one station to the next. Each sampled point keeps its interval and
 * the fraction reached in it, and the last step uses this pair to blend both the profile and the
 * station offsets. That step indexes stations, shapes and path points together, so all three must
 * come from the same item. The first error met while reading or sampling ends the work and is
 * handed to the caller.
 */
#include "sectioned_sweep.hpp"

#include <cmath>

#include "../attributes.hpp"
#include "ostrel/geometry/profiles.hpp"
#include "ostrel/geometry/type_match.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// Accepts either a placement whose attribute 0 leads to the point, or the point itself, and
// refuses other types by name.
Result<Station> read_station(const ostrel_model::AttributeValue& item, std::size_t attribute, const ItemContext& context) {
    auto id = item.as_entity_ref();
    if (!id) return make_err(Error::missing("Missing CrossSectionPositions", attribute));
    auto position = context.resolver.peek(*id);
    if (!position) return make_err(Error::not_found(*id));
    // Files of the drafts of IFC4X3 give the point itself.
    ostrel_model::SharedEntity point = position;
    if (!is_type(position->ifc_type(), "IfcPointByDistanceExpression")) {
        auto location = required_ref(*position, 0, "Missing Location", context.resolver);
        if (!location) return make_err(std::move(location).error());
        point = location.value();
    }
    if (!is_type(point->ifc_type(), "IfcPointByDistanceExpression"))
        return make_err(Error::unsupported("Station type " + point->ifc_type().debug_name()));
    auto along = required_number(*point, 0, "DistanceAlong");
    if (!along) return make_err(std::move(along).error());
    // Attribute 3 shifts the station along the curve, so 10 with a shift of 0.5 gives distance
    // 10.5. Absent offsets count as zero; only the distance itself is required.
    Station station{along.value() + number_at(*point, 3).value_or(0.0), {number_at(*point, 1).value_or(0.0), number_at(*point, 2).value_or(0.0)}};
    if (!std::isfinite(station.distance) || !std::isfinite(station.offset.x) || !std::isfinite(station.offset.y))
        return make_err(Error::invalid_parameter("Station is not finite"));
    return station;
}

}  // namespace

Result<SectionedAttributes> read_sectioned_attributes(const DecodedEntity& entity, const ItemContext& context,
                                                      const char* missing_curve, std::size_t sections, std::size_t positions) {
    auto curve = required_ref(entity, 0, missing_curve, context.resolver);
    if (!curve) return make_err(std::move(curve).error());
    SectionedAttributes out{std::move(curve).value(), list_at(entity, sections), list_at(entity, positions)};
    if (!out.sections) return make_err(Error::missing("Missing CrossSections", sections));
    if (!out.positions) return make_err(Error::missing("Missing CrossSectionPositions", positions));
    // Blending reads entry k + 1 of both lists, which needs equal lengths and at least one
    // interval.
    if (out.sections->size() != out.positions->size() || out.sections->size() < 2)
        return make_err(Error::invalid_parameter("Cross sections and positions must pair up, two at least"));
    return out;
}

Result<std::vector<Station>> read_stations(const ostrel_model::AttributeList& positions, std::size_t attribute,
                                           const ItemContext& context) {
    std::vector<Station> stations;
    for (const auto& item : positions) {
        auto station = read_station(item, attribute, context);
        if (!station) return make_err(std::move(station).error());
        // Equal distances are refused too, since they would leave an interval without length to
        // blend over.
        if (!stations.empty() && !(station.value().distance > stations.back().distance))
            return make_err(Error::invalid_parameter("Cross sections must follow each other along the directrix"));
        stations.push_back(station.value());
    }
    return stations;
}

Result<std::vector<Profile2D>> read_cross_sections(const ostrel_model::AttributeList& sections, std::size_t attribute,
                                                   CurveReader& curves) {
    std::vector<Profile2D> profiles;
    for (const auto& item : sections) {
        auto id = item.as_entity_ref();
        if (!id) return make_err(Error::missing("Missing CrossSections", attribute));
        auto profile = read_profile(*id, curves);
        if (!profile) return make_err(std::move(profile).error());
        auto usable = usable_profile(std::move(profile).value());
        if (!usable) return make_err(std::move(usable).error());
        profiles.push_back(std::move(usable).value());
    }
    // Matching waits until the whole list is read, because the profiles have to agree with one
    // another point for point.
    return matched_profiles(std::move(profiles));
}

Result<StationPath> path_through(const Curve& curve, const std::vector<double>& parameters, CurveReader& curves) {
    StationPath out;
    // Written as k + 1 < size so that an empty list runs no interval instead of wrapping below
    // zero.
    for (std::size_t k = 0; k + 1 < parameters.size(); ++k) {
        CurveSampler sampler(curves.tessellation(), curves.point_budget());
        curve.sample(parameters[k], parameters[k + 1], sampler);
        if (sampler.exhausted()) return make_err(Error::invalid_parameter("Curve has too many points"));
        const auto& points = sampler.points();
        std::vector<double> run(points.size(), 0.0);
        // Running chord length: samples 3 and then 1 apart give 0, 3, 4, hence fractions 0, 0.75
        // and 1.
        for (std::size_t i = 1; i < points.size(); ++i) run[i] = run[i - 1] + (points[i] - points[i - 1]).length();
        // Later intervals skip their first sample, which repeats the last one of the interval
        // before. A station between two intervals therefore appears once, as fraction 1 of the
        // earlier interval.
        for (std::size_t i = (k == 0 ? 0 : 1); i < points.size(); ++i) {
            if (!points[i].finite()) return make_err(Error::invalid_parameter("Curve has non-finite points"));
            out.path.points.push_back(points[i]);
            out.blend.emplace_back(k, run.back() > 0 ? run[i] / run.back() : 0.0);
        }
    }
    // Fewer than two parameters also end here, before front() and back() are called on them.
    if (out.path.points.size() < 2) return make_err(Error::invalid_parameter("Directrix has no length"));
    out.path.start_tangent = curve.tangent_at(parameters.front());
    out.path.end_tangent = curve.tangent_at(parameters.back());
    return out;
}

Result<StationPath> path_through_stations(const Curve& directrix, const std::vector<Station>& stations, CurveReader& curves) {
    std::vector<double> parameters;
    for (const Station& station : stations) parameters.push_back(directrix.parameter_at_length(directrix.start(), station.distance));
    return path_through(directrix, parameters, curves);
}

std::vector<Section> upright_sections(const StationPath& path, const std::vector<Profile2D>& shapes,
                                      const std::vector<Station>& stations) {
    SweepReference upright;
    upright.kind = SweepReference::Kind::FixedPlane;
    const std::vector<SectionFrame> frames = frames_along(path.path, upright);
    std::vector<Section> sections;
    sections.reserve(path.path.points.size());
    for (std::size_t i = 0; i < path.path.points.size(); ++i) {
        // k stops at the last interval, so k + 1 is still a valid index. Lateral offsets 1 and 3
        // at w = 0.25 give 1.5.
        const auto [k, w] = path.blend[i];
        const Point2 offset{stations[k].offset.x + (stations[k + 1].offset.x - stations[k].offset.x) * w,
                            stations[k].offset.y + (stations[k + 1].offset.y - stations[k].offset.y) * w};
        // The frame's x is up and its y to the right: the profile's (x, y) is left and up.
        sections.push_back(section_of(blended_profile(shapes[k], shapes[k + 1], w), [&](Point2 p) {
            // With offset (0.5, 1), profile point (2, 3) is placed at (4, -2.5): 4 up and 2.5 to
            // the left.
            return path.path.points[i] + frames[i].place({p.y + offset.y, -(p.x + offset.x)});
        }));
    }
    return sections;
}

}  // namespace ostrel_geometry::processors
