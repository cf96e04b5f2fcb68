#pragma once

#include <vector>

#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry {

class TriangulatedFaceSetProcessor final : public GeometryProcessor {
public:
    Result<Mesh> process(const ostrel_model::DecodedEntity& entity, const ostrel_model::EntityResolver& resolver,
                         double unit_scale) const override;
    std::vector<ostrel_model::IfcType> supported_types() const override { return {ostrel_model::TypeCode::IfcTriangulatedFaceSet}; }
};

}  // namespace ostrel_geometry

namespace ostrel_geometry {

// x, y, z of every point of a point list entity, read through its decoded attributes.
Result<std::vector<float>> parse_coords_generic(ostrel_model::EntityId coords_id, const ostrel_model::EntityResolver& resolver);
// The same from the entity's record text; nullopt when the text is not in the plain form
// #n=NAME(((x,y,z),...)[,$]); that this reader accepts, so that the caller falls back.
std::optional<std::vector<float>> parse_coords_text(std::string_view record);
// Triangle indices (0-based point indices) of a face set, PnIndex applied.
Result<std::vector<uint32_t>> parse_indices_generic(const ostrel_model::DecodedEntity& entity);

}  // namespace ostrel_geometry
