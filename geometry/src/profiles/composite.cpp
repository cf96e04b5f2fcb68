// IfcCompositeProfileDef: the areas (and curves) of several profiles side by side, each part
// read with its own Position.

#include "../attributes.hpp"
#include "profile_kinds.hpp"

namespace ostrel_geometry::profiles {

using ostrel_model::DecodedEntity;
using namespace detail;

// A part that cannot be read fails the whole profile, so that no part goes missing unnoticed.
Result<Profile2D> read_composite(const DecodedEntity& profile, CurveReader& curves) {
    const auto* parts = list_at(profile, 2);
    if (!parts || parts->empty()) return make_err(Error::missing("Missing Profiles", 2));
    Profile2D shape;
    for (const auto& part : *parts) {
        auto id = part.as_entity_ref();
        if (!id) return make_err(Error::missing("Missing Profiles", 2));
        auto read = read_profile(*id, curves);
        if (!read) return read;
        Profile2D& p = read.value();
        for (ProfileRegion& region : p.regions) shape.regions.push_back(std::move(region));
        for (auto& curve : p.curves) shape.curves.push_back(std::move(curve));
    }
    return shape;
}

}  // namespace ostrel_geometry::profiles
