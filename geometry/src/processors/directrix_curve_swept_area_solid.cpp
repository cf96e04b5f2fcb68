// IfcDirectrixCurveSweptAreaSolid (IFC4X3) written as itself: a profile swept along a directrix
// with no reference direction, its frame carried along the directrix tangent without turning
// about it, starting with the x axis towards +Z (towards +X on a vertical start).

#include "directrix_sweep.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

namespace {

class DirectrixCurveSweptAreaSolid final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcDirectrixCurveSweptAreaSolid"}; }

    Result<LocalMesh> process(const ostrel_model::DecodedEntity& entity, const ItemContext& context) const override {
        return sweep_along_directrix(entity, context, SweepReference{});
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_directrix_curve_swept_area_solid() {
    return std::make_shared<DirectrixCurveSweptAreaSolid>();
}

}  // namespace ostrel_geometry::processors
