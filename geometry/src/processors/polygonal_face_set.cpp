// IfcPolygonalFaceSet: a point list and planar polygons over it (IfcIndexedPolygonalFace, and
// IfcIndexedPolygonalFaceWithVoids with inner loops), through PnIndex when given. A Closed set is
// turned to face outwards.

#include "../attributes.hpp"
#include "point_list.hpp"
#include "polygon_faces.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::AttributeList;
using ostrel_model::DecodedEntity;
using ostrel_model::SharedEntity;
using namespace detail;

namespace {

// The points of one index list (1-based, into PnIndex when given, else into the points); empty
// when an index is out of range or the loop has fewer than three points.
std::vector<Vec3> loop_points(const AttributeList& indices, const AttributeList* pn, const std::vector<Vec3>& points) {
    std::vector<Vec3> loop;
    loop.reserve(indices.size());
    for (const auto& value : indices) {
        auto index = value.as_integer();
        // One bad index discards the whole loop, since leaving out a corner would mesh a different
        // polygon. This test has to precede the unsigned casts below, where a zero or negative
        // index would wrap to a huge value.
        if (!index || *index < 1) return {};
        if (pn) {
            // PnIndex is 1-based too: with pn = (5, 7, 9), index 3 maps to 9 and so reads
            // points[8]. The size is checked before the subscript.
            auto mapped = static_cast<uint64_t>(*index) <= pn->size() ? (*pn)[static_cast<std::size_t>(*index - 1)].as_integer()
                                                                      : std::nullopt;
            if (!mapped || *mapped < 1) return {};
            index = mapped;
        }
        // Tested after the mapping, so it covers direct and mapped indices alike. With 4 points,
        // index 4 still passes and reads points[3].
        if (static_cast<uint64_t>(*index) > points.size()) return {};
        loop.push_back(points[static_cast<std::size_t>(*index - 1)]);
    }
    if (loop.size() < 3) return {};
    return loop;
}

class PolygonalFaceSet final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcPolygonalFaceSet"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        const auto& resolver = context.resolver;
        auto coords_id = entity.ref_at(0);
        if (!coords_id) return make_err(Error::missing("Missing Coordinates", 0));
        auto points = faces::read_point_list(*coords_id, resolver);
        if (!points) return make_err(std::move(points).error());
        const auto* face_refs = list_at(entity, 2);
        if (!face_refs) return make_err(Error::missing("Missing Faces", 2));
        // Null when no list is given; loop_points then applies the indices straight to the points.
        const AttributeList* pn = list_at(entity, 3);

        LocalMesh mesh;
        faces::FaceSetReport report;
        for (const auto& face_ref : *face_refs) {
            auto id = face_ref.as_entity_ref();
            // A reference that does not resolve falls through the null checks to an empty outer
            // loop, so the face is counted as skipped and the rest of the set is still meshed.
            SharedEntity face = id ? resolver.peek(*id) : nullptr;
            const AttributeList* outer_indices = face ? list_at(*face, 0) : nullptr;
            std::vector<Vec3> outer = outer_indices ? loop_points(*outer_indices, pn, points.value()) : std::vector<Vec3>{};
            if (outer.empty()) {
                ++report.skipped;
                continue;
            }
            std::vector<std::vector<Vec3>> holes;
            // The face is non-null here, because a non-empty outer loop could only come from a
            // resolved one.
            if (const AttributeList* inner = list_at(*face, 1)) {
                for (const auto& hole : *inner)
                    if (const AttributeList* hole_indices = hole.as_list()) {
                        std::vector<Vec3> loop = loop_points(*hole_indices, pn, points.value());
                        // A hole that loop_points rejects is left out, and the face is meshed
                        // without it.
                        if (!loop.empty()) holes.push_back(std::move(loop));
                    }
            }
            faces::PlanarFace planar = faces::triangulate_planar_face(outer, holes);
            report.fell_back |= planar.fell_back;
            ++report.faces;
            faces::append_face(mesh, planar);
        }
        // Runs after the last face is appended, because the sign means something only for the
        // whole shell. Closed counts as false when absent: an open set encloses no volume to judge
        // by. The mesh is turned as one piece, so the relative orientation of the faces stays as
        // given.
        if (bool_at(entity, 1).value_or(false) && faces::signed_volume(mesh) < 0) faces::turn_round(mesh);
        // Noted once per item, however many faces were skipped.
        if (report.skipped) context.note("face with an index out of range or fewer than three points skipped");
        if (report.fell_back) context.note("face not triangulated: fan used");
        return mesh;
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_polygonal_face_set() { return std::make_shared<PolygonalFaceSet>(); }

}  // namespace ostrel_geometry::processors
