#pragma once
// Planar polygonal faces, shared by the processors of faceted B-reps, surface models and polygonal
// face sets. Each face keeps its own vertices with the face normal, so that edges stay sharp.

#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/geometry/router.hpp"

namespace ostrel_geometry {
class AdvancedFaceTessellator;
}

namespace ostrel_geometry::faces {

struct PlanarFace {
    std::vector<Vec3> positions;  // the outer points, then the points of the holes kept
    std::vector<uint32_t> indices;
    Vec3 normal;                  // unit normal, counter-clockwise about the outer loop
    bool fell_back = false;       // the triangulator failed: a fan over the outer loop
};

// One planar polygon (at least three points) with its holes, triangulated counter-clockwise
// about the outer loop's normal.
PlanarFace triangulate_planar_face(const std::vector<Vec3>& outer, const std::vector<std::vector<Vec3>>& holes);

// Appends the face, every vertex carrying the face normal.
void append_face(LocalMesh& mesh, const PlanarFace& face);

// The volume enclosed by the triangles from index `first_index` on (positive when they face
// outwards), and the same triangles and their vertices (from `first_vertex`) turned round.
double signed_volume(const LocalMesh& mesh, std::size_t first_index = 0);
void turn_round(LocalMesh& mesh, std::size_t first_vertex = 0, std::size_t first_index = 0);

// What reading a set of faces met on the way; the caller notes it on the item.
struct FaceSetReport {
    std::size_t faces = 0;    // faces meshed
    std::size_t skipped = 0;  // faces without a usable polygon loop (edge loops, too few points)
    bool fell_back = false;   // some face fell back to a fan
    std::vector<std::string> failures;  // why faces on surfaces were not meshed, each reason once
    // Notes each kind of trouble once on the item.
    void note_on(const ItemContext& context) const;
};

// Appends the faces of an IfcConnectedFaceSet (IfcOpenShell, IfcClosedShell): IfcFace with
// IfcPolyLoop bounds, each turned to its bound's Orientation. With `closed`, the shell is turned
// round when it encloses a negative volume, so that its normals point out (`inward` asks for
// the opposite, for the voids of a solid). Given `surface_faces`, faces on surfaces
// (IfcAdvancedFace, IfcFaceSurface) and faces bounded by edge loops are meshed by it. Returns
// whether the entity had a face list.
bool append_connected_face_set(LocalMesh& mesh, const ostrel_model::DecodedEntity& face_set,
                               const ostrel_model::EntityResolver& resolver, bool closed, bool inward,
                               FaceSetReport& report, AdvancedFaceTessellator* surface_faces = nullptr);

}  // namespace ostrel_geometry::faces
