// IfcTriangulatedFaceSet: a point list and triangles over it (through PnIndex when given); an
// IfcTriangulatedIrregularNetwork (a terrain) is read the same way, its Flags ignored.

#include "../attributes.hpp"
#include "point_list.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// Triangle indices (0-based point indices) of a face set, PnIndex applied.
Result<std::vector<uint32_t>> parse_indices_generic(const DecodedEntity& entity) {
    if (entity.attribute_count() < 4) return make_err(Error::missing("Missing CoordIndex", 3));
    const auto* triangles = list_at(entity, 3);
    if (!triangles) return make_err(Error::missing("Expected list for CoordIndex", 3));
    // With PnIndex, CoordIndex values index into PnIndex, whose values index the points.
    const auto* pn = list_at(entity, 4);
    std::vector<uint32_t> out;
    out.reserve(triangles->size() * 3);
    for (const auto& tri : *triangles) {
        const auto* items = tri.as_list();
        if (!items || items->size() < 3) continue;
        for (int k = 0; k < 3; ++k) {
            auto v = (*items)[static_cast<std::size_t>(k)].as_integer();
            uint32_t index = v ? static_cast<uint32_t>(*v) - 1u : 0u;
            if (pn) {
                auto mapped = index < pn->size() ? (*pn)[index].as_integer() : std::nullopt;
                index = mapped ? static_cast<uint32_t>(*mapped) - 1u : UINT32_MAX;
            }
            out.push_back(index);
        }
    }
    return out;
}

class TriangulatedFaceSet final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcTriangulatedFaceSet", "IfcTriangulatedIrregularNetwork"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto coords_id = entity.ref_at(0);
        if (!coords_id) return make_err(Error::missing("Missing Coordinates", 0));
        auto points = faces::read_point_list(*coords_id, context.resolver);
        if (!points) return make_err(std::move(points).error());
        LocalMesh mesh;
        mesh.positions = std::move(points).value();
        auto indices = parse_indices_generic(entity);
        if (!indices) return make_err(std::move(indices).error());
        mesh.indices = std::move(indices).value();
        return mesh;
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_triangulated_face_set() { return std::make_shared<TriangulatedFaceSet>(); }

}  // namespace ostrel_geometry::processors
