#pragma once
// Openings (IfcRelVoidsElement: IfcOpeningElement, IfcOpeningStandardCase, IfcVoidingFeature)
// subtracted from the items of the element they void. Fills (IfcRelFillsElement) are never
// touched. An opening's items become solids once per distinct shape: identical shapes (mapped
// items, equal extrusions) share the welded solid and differ only by their placement.
//
// Not thread-safe: callers serialise use of one Openings, as of the ElementGeometry holding it.

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ostrel/model/traits.hpp"
#include "solid.hpp"

namespace ostrel_geometry::booleans {

// One opening item, placed in world metres and moved by the cut's shift.
struct Cutter {
    Solid solid;
    Bounds bounds;  // world metres, not shifted
};

class Openings {
public:
    explicit Openings(const ostrel_model::EntityResolver& resolver) : resolver_(resolver) {}

    // The openings that void the element (in id order).
    const std::vector<ostrel_model::EntityId>& of(ostrel_model::EntityId element) const;

    // The item's mesh (item frame) as a solid; built once per distinct shape.
    ostrel_model::Result<Solid, SolidError> solid_of(const std::shared_ptr<const LocalMesh>& mesh) const;

private:
    const ostrel_model::EntityResolver& resolver_;
    mutable std::optional<std::unordered_map<ostrel_model::EntityId, std::vector<ostrel_model::EntityId>, ostrel_model::EntityIdHash>> voids_;
    struct Prepared {
        std::shared_ptr<const LocalMesh> mesh;
        ostrel_model::Result<Solid, SolidError> solid;
    };
    mutable std::unordered_map<uint64_t, std::vector<Prepared>> solids_;
};

// An item's world mesh (metres) less the cutters that reach it, each cutter moved by -shift
// already: the mesh is moved likewise for the operation, so that the engine works near the
// origin. Nothing is changed when no cutter reaches the item; an error when the item is not a
// closed solid (NotClosed) or the engine fails (Engine), the mesh then left as it was.
ostrel_model::Result<bool, SolidError> cut(LocalMesh& item, const std::vector<Cutter>& cutters, const Vec3& shift);

}  // namespace ostrel_geometry::booleans
