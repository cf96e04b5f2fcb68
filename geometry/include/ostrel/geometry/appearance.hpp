#pragma once
// How a piece of geometry looks: the surface style of a representation item
// (IfcStyledItem -> IfcSurfaceStyle -> IfcSurfaceStyleShading/Rendering), else the style of the
// element's material (IfcMaterialDefinitionRepresentation), else a default per element type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ostrel/model/traits.hpp"

namespace ostrel_geometry {

// Display colour as written in the file (IFC colours are 0..1 components); alpha is
// 1 - transparency.
struct Colour {
    double red = 0.8, green = 0.8, blue = 0.8, alpha = 1.0;
    bool operator==(const Colour&) const = default;
};

enum class AppearanceSource : uint8_t { Item, Material, Default };
std::string_view appearance_source_text(AppearanceSource source);

struct Appearance {
    Colour colour;
    std::string name;  // surface style name, else material name; empty for a default
    AppearanceSource source = AppearanceSource::Default;
};

// The colour given to an element of this type when neither its items nor its materials carry
// a style.
Appearance default_appearance(const ostrel_model::IfcType& type);

// The styles of one model, gathered once by scanning its styled items, material
// representations, material associations and type assignments; read-only afterwards, so one
// index serves any number of threads.
class AppearanceIndex {
public:
    static AppearanceIndex build(const ostrel_model::EntityResolver& resolver);

    // The style of a representation item that is styled itself.
    std::optional<Appearance> item_appearance(ostrel_model::EntityId item) const;
    // The style of the element's first styled material, its own associations before its type's.
    std::optional<Appearance> material_appearance(ostrel_model::EntityId element) const;
    // For an item of the element (or none): the item's style, else the material's, else the
    // default of the element's type.
    Appearance resolve(std::optional<ostrel_model::EntityId> item, const ostrel_model::DecodedEntity& element) const;
    // The element as a whole: the first styled item of its shape representations (mapped
    // representations included), else its material, else the default of its type.
    Appearance element_appearance(const ostrel_model::DecodedEntity& element,
                                  const ostrel_model::EntityResolver& resolver) const;

private:
    using IdMap = std::unordered_map<ostrel_model::EntityId, Appearance, ostrel_model::EntityIdHash>;
    IdMap item_styles_;
    IdMap material_styles_;  // IfcMaterial id -> its represented style
    // element or type object -> its IfcMaterial ids, in association order
    std::unordered_map<ostrel_model::EntityId, std::vector<ostrel_model::EntityId>, ostrel_model::EntityIdHash> materials_;
    std::unordered_map<ostrel_model::EntityId, ostrel_model::EntityId, ostrel_model::EntityIdHash> type_of_;
};

}  // namespace ostrel_geometry
