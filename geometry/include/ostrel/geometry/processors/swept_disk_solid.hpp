/*
 * Declares a processor without state of its own: process depends on its arguments alone, and
 * supported_types limits it to one entity type.
 */
#pragma once

#include <vector>

#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry {

class SweptDiskSolidProcessor final : public GeometryProcessor {
public:
    Result<Mesh> process(const ostrel_model::DecodedEntity& entity, const ostrel_model::EntityResolver& resolver,
                         double unit_scale) const override;
    std::vector<ostrel_model::IfcType> supported_types() const override { return {ostrel_model::TypeCode::IfcSweptDiskSolid}; }
};

}  // namespace ostrel_geometry
