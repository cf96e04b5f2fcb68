// IfcFixedReferenceSweptAreaSolid: a profile swept along a directrix (kerbs, rails, mouldings),
// its x axis kept towards FixedReference. IFC4X3's IfcDirectrixDerivedReferenceSweptAreaSolid
// keeps the profile plane parallel to FixedReference instead, so that cross-sections stay upright
// where the directrix climbs.

#include "../attributes.hpp"
#include "directrix_sweep.hpp"
#include "ostrel/geometry/transform.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;

namespace {

class FixedReferenceSweptAreaSolid final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override {
        return {"IfcFixedReferenceSweptAreaSolid", "IfcDirectrixDerivedReferenceSweptAreaSolid"};
    }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto reference_id = entity.ref_at(5);
        if (!reference_id) return make_err(Error::missing("Missing FixedReference", 5));
        const auto direction = resolve_direction(*reference_id, context.resolver);
        if (!direction) return make_err(Error::not_found(*reference_id));
        if (!(direction->length() > 0) || !direction->finite())
            return make_err(Error::invalid_parameter("FixedReference has no length"));
        SweepReference reference;
        reference.kind = is_type(entity.ifc_type(), "IfcDirectrixDerivedReferenceSweptAreaSolid") ? SweepReference::Kind::FixedPlane
                                                                                                 : SweepReference::Kind::Fixed;
        reference.direction = *direction;
        return sweep_along_directrix(entity, context, reference);
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_fixed_reference_swept_area_solid() {
    return std::make_shared<FixedReferenceSweptAreaSolid>();
}

}  // namespace ostrel_geometry::processors
