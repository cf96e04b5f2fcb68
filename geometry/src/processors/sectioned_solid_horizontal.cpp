// IfcSectionedSolidHorizontal (IFC4X3): cross-sections placed at distances along a directrix (an
// alignment), each standing upright and square to the directrix in plan, with the profile's y axis
// up and its x axis to the left; between two stations the profile blends evenly from one
// cross-section to the next. The ends are closed by the first and last cross-sections. Stations are
// IfcAxis2PlacementLinear at an IfcPointByDistanceExpression (DistanceAlong, with the lateral,
// vertical and longitudinal offsets).

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "directrix_sweep.hpp"
#include "ostrel/geometry/profiles.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "processors.hpp"
#include "swept_sections.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

struct Station {
    double distance = 0;
    Point2 offset;  // lateral (to the left) and vertical
};

Result<Station> read_station(const ostrel_model::AttributeValue& item, const ItemContext& context) {
    auto id = item.as_entity_ref();
    if (!id) return make_err(Error::missing("Missing CrossSectionPositions", 2));
    auto placement = context.resolver.peek(*id);
    if (!placement) return make_err(Error::not_found(*id));
    auto location = required_ref(*placement, 0, "Missing Location", context.resolver);
    if (!location) return make_err(std::move(location).error());
    if (!is_type(location.value()->ifc_type(), "IfcPointByDistanceExpression"))
        return make_err(Error::unsupported("Station type " + location.value()->ifc_type().debug_name()));
    const DecodedEntity& point = *location.value();
    auto along = required_number(point, 0, "DistanceAlong");
    if (!along) return make_err(std::move(along).error());
    Station station{along.value() + number_at(point, 3).value_or(0.0), {number_at(point, 1).value_or(0.0), number_at(point, 2).value_or(0.0)}};
    if (!std::isfinite(station.distance) || !std::isfinite(station.offset.x) || !std::isfinite(station.offset.y))
        return make_err(Error::invalid_parameter("Station is not finite"));
    return station;
}

class SectionedSolidHorizontal final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcSectionedSolidHorizontal"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto directrix = required_ref(entity, 0, "Missing Directrix", context.resolver);
        if (!directrix) return make_err(std::move(directrix).error());
        const auto* sections_list = list_at(entity, 1);
        if (!sections_list) return make_err(Error::missing("Missing CrossSections", 1));
        const auto* positions = list_at(entity, 2);
        if (!positions) return make_err(Error::missing("Missing CrossSectionPositions", 2));
        if (sections_list->size() != positions->size() || sections_list->size() < 2)
            return make_err(Error::invalid_parameter("Cross sections and positions must pair up, two at least"));

        CurveReader curves = context.curves();
        std::vector<Profile2D> profiles;
        std::vector<Station> stations;
        for (std::size_t k = 0; k < positions->size(); ++k) {
            auto station = read_station((*positions)[k], context);
            if (!station) return make_err(std::move(station).error());
            if (!stations.empty() && !(station.value().distance > stations.back().distance))
                return make_err(Error::invalid_parameter("Cross sections must follow each other along the directrix"));
            stations.push_back(station.value());
            auto id = (*sections_list)[k].as_entity_ref();
            if (!id) return make_err(Error::missing("Missing CrossSections", 1));
            auto profile = read_profile(*id, curves);
            if (!profile) return make_err(std::move(profile).error());
            auto usable = usable_profile(std::move(profile).value());
            if (!usable) return make_err(std::move(usable).error());
            profiles.push_back(std::move(usable).value());
        }
        auto matched = matched_profiles(std::move(profiles));
        if (!matched) return make_err(std::move(matched).error());

        auto curve = curves.read(*directrix.value());
        if (!curve) return make_err(std::move(curve).error());
        // Stations are distances along the directrix (for alignments, the parameter itself).
        for (Station& station : stations) station.distance = curve.value()->parameter_at_length(curve.value()->start(), station.distance);
        // The path station by station; each point remembers its interval and how far along it lies.
        DirectrixPath path;
        std::vector<std::pair<std::size_t, double>> blend;
        for (std::size_t k = 0; k + 1 < stations.size(); ++k) {
            CurveSampler sampler(curves.tessellation(), curves.point_budget());
            curve.value()->sample(stations[k].distance, stations[k + 1].distance, sampler);
            if (sampler.exhausted()) return make_err(Error::invalid_parameter("Curve has too many points"));
            const auto& points = sampler.points();
            std::vector<double> run(points.size(), 0.0);
            for (std::size_t i = 1; i < points.size(); ++i) run[i] = run[i - 1] + (points[i] - points[i - 1]).length();
            for (std::size_t i = (k == 0 ? 0 : 1); i < points.size(); ++i) {
                if (!points[i].finite()) return make_err(Error::invalid_parameter("Curve has non-finite points"));
                path.points.push_back(points[i]);
                blend.emplace_back(k, run.back() > 0 ? run[i] / run.back() : 0.0);
            }
        }
        if (path.points.size() < 2) return make_err(Error::invalid_parameter("Directrix has no length"));
        path.start_tangent = curve.value()->tangent_at(stations.front().distance);
        path.end_tangent = curve.value()->tangent_at(stations.back().distance);
        const auto& shapes = matched.value();
        if (!context.within_budget(sweep_triangle_count(shapes.front(), path.points.size(), false)))
            return make_err(Error::invalid_parameter(reason::kBudget));

        SweepReference upright;
        upright.kind = SweepReference::Kind::FixedPlane;
        const std::vector<SectionFrame> frames = frames_along(path, upright);
        std::vector<Section> sections;
        sections.reserve(path.points.size());
        for (std::size_t i = 0; i < path.points.size(); ++i) {
            const auto [k, w] = blend[i];
            const Point2 offset{stations[k].offset.x + (stations[k + 1].offset.x - stations[k].offset.x) * w,
                                stations[k].offset.y + (stations[k + 1].offset.y - stations[k].offset.y) * w};
            // The frame's x is up and its y to the right: the profile's (x, y) is left and up.
            sections.push_back(section_of(blended_profile(shapes[k], shapes[k + 1], w), [&](Point2 p) {
                return path.points[i] + frames[i].place({p.y + offset.y, -(p.x + offset.x)});
            }));
        }
        return sweep_sections(shapes.front(), shapes.back(), sections, false);
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_sectioned_solid_horizontal() { return std::make_shared<SectionedSolidHorizontal>(); }

}  // namespace ostrel_geometry::processors
