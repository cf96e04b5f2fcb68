// IfcSectionedSolidHorizontal (IFC4X3): cross-sections placed at distances along a directrix (an
// alignment), each standing upright and square to the directrix in plan, with the profile's y axis
// up and its x axis to the left; between two stations the profile blends evenly from one
// cross-section to the next. The ends are closed by the first and last cross-sections. Stations are
// IfcAxis2PlacementLinear at an IfcPointByDistanceExpression (DistanceAlong, with the lateral,
// vertical and longitudinal offsets).

#include "../attributes.hpp"
#include "processors.hpp"
#include "sectioned_sweep.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

class SectionedSolidHorizontal final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcSectionedSolidHorizontal"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto attributes = read_sectioned_attributes(entity, context, "Missing Directrix", 1, 2);
        if (!attributes) return make_err(std::move(attributes).error());
        const auto [directrix, sections_list, positions] = attributes.value();
        auto stations = read_stations(*positions, 2, context);
        if (!stations) return make_err(std::move(stations).error());
        CurveReader curves = context.curves();
        auto shapes = read_cross_sections(*sections_list, 1, curves);
        if (!shapes) return make_err(std::move(shapes).error());
        auto curve = curves.read(*directrix);
        if (!curve) return make_err(std::move(curve).error());
        auto path = path_through_stations(*curve.value(), stations.value(), curves);
        if (!path) return make_err(std::move(path).error());
        if (!context.within_budget(sweep_triangle_count(shapes.value().front(), path.value().path.points.size(), false)))
            return make_err(Error::invalid_parameter(reason::kBudget));
        const auto sections = upright_sections(path.value(), shapes.value(), stations.value());
        return sweep_sections(shapes.value().front(), shapes.value().back(), sections, false);
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_sectioned_solid_horizontal() { return std::make_shared<SectionedSolidHorizontal>(); }

}  // namespace ostrel_geometry::processors
