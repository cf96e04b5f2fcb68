#pragma once
// Reading colours out of presentation records: shared by the appearance index.

#include <optional>
#include <string>

#include "ostrel/geometry/appearance.hpp"
#include "ostrel/model/traits.hpp"

namespace ostrel_geometry::detail {

// The entity's type name in upper case (IFCSURFACESTYLE), recognised or not, so that records
// the type registry does not list can be told apart by name.
std::string upper_type_name(const ostrel_model::DecodedEntity& entity);

// The surface colour of the first surface style among an IfcStyledItem's Styles (directly, or
// through an IfcPresentationStyleAssignment), named after the style (else the styled item).
std::optional<Appearance> styled_item_appearance(const ostrel_model::DecodedEntity& styled_item,
                                                 const ostrel_model::EntityResolver& resolver);

// The colour an IfcIndexedColourMap gives most of its faces; the map's Opacity becomes alpha.
std::optional<Appearance> colour_map_appearance(const ostrel_model::DecodedEntity& colour_map,
                                                const ostrel_model::EntityResolver& resolver);

}  // namespace ostrel_geometry::detail
