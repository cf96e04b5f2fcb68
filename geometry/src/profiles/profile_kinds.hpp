#pragma once
// The readers listed in profile_kinds.inc, and helpers they share.

#include <initializer_list>
#include <utility>

#include "ostrel/geometry/profiles.hpp"

namespace ostrel_geometry::profiles {

#define PROFILE_KIND(name, reader) \
    Result<Profile2D> reader(const ostrel_model::DecodedEntity& profile, CurveReader& curves);
#include "profile_kinds.inc"
#undef PROFILE_KIND

// The required numbers of a parameterised profile, read in position order: the first missing
// one fails with "Missing <name>" at its index.
Result<std::vector<double>> dimensions(const ostrel_model::DecodedEntity& profile,
                                       std::initializer_list<std::pair<std::size_t, const char*>> fields);
// An optional non-negative number (a radius), 0 when absent.
double optional_radius(const ostrel_model::DecodedEntity& profile, std::size_t index);

}  // namespace ostrel_geometry::profiles
