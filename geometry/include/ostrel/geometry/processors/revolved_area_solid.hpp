/*
 * Declares a processor for one solid type that keeps the plane-angle factor from construction,
 * because process is handed only the length scale.
 */
#pragma once

#include <vector>

#include "ostrel/geometry/profile.hpp"
#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry {

// IfcRevolvedAreaSolid. Angles are read in the model's plane-angle unit: radians = value * angle_scale.
class RevolvedAreaSolidProcessor final : public GeometryProcessor {
public:
    // The default of 1.0 takes angles as radians already; a file in degrees needs about 0.0174533.
    explicit RevolvedAreaSolidProcessor(double angle_scale = 1.0) : angle_scale_(angle_scale) {}
    Result<Mesh> process(const ostrel_model::DecodedEntity& entity, const ostrel_model::EntityResolver& resolver,
                         double unit_scale) const override;
    std::vector<ostrel_model::IfcType> supported_types() const override {
        return {ostrel_model::TypeCode::IfcRevolvedAreaSolid};
    }

private:
    double angle_scale_;
};

}  // namespace ostrel_geometry
