#pragma once
// Faces on surfaces: IfcAdvancedFace (and IfcFaceSurface) bounded by edge loops over any curve
// the curve module reads, on any surface the surfaces module reads.
//
// Method: every edge is sampled once within the tolerance (the same points for both faces that
// share it, so shells stay closed); the loops are carried into the surface's parameters (point
// inversion, unwrapped across the seam of periodic surfaces, poles split); loops that go once
// round a periodic surface are joined along a seam or closed along the surface's edge; the
// region is triangulated there (parameter_region.hpp) and mapped back, boundary vertices taking
// the edge points and inner ones the surface point, with analytic normals. Planar faces are
// triangulated from their loops alone.

#include <memory>

#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry {

// Tessellates the faces of one item, remembering the edges and surfaces shared between them.
class AdvancedFaceTessellator {
public:
    explicit AdvancedFaceTessellator(const ItemContext& context);
    ~AdvancedFaceTessellator();
    AdvancedFaceTessellator(const AdvancedFaceTessellator&) = delete;
    AdvancedFaceTessellator& operator=(const AdvancedFaceTessellator&) = delete;

    // The face in the item's frame and file units, with unit normals, counter-clockwise seen
    // from the side the face normal points to (the surface normal, reversed when SameSense is
    // false). Fallbacks are noted on the item.
    Result<LocalMesh> tessellate(const ostrel_model::DecodedEntity& face);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One face on its own.
Result<LocalMesh> tessellate_advanced_face(const ostrel_model::DecodedEntity& face, const ItemContext& context);

}  // namespace ostrel_geometry
