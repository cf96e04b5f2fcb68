// IfcFacetedBrep: a closed shell of planar polygonal faces, each triangulated on its own;
// IfcFacetedBrepWithVoids adds closed inner shells, which bound cavities and face into them.

#include "../attributes.hpp"
#include "polygon_faces.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using ostrel_model::SharedEntity;
using namespace detail;

namespace {

class FacetedBrep final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcFacetedBrep", "IfcFacetedBrepWithVoids"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        const auto& resolver = context.resolver;
        auto shell = required_ref(entity, 0, "Missing Outer shell", resolver);
        if (!shell) return make_err(std::move(shell).error());
        LocalMesh mesh;
        faces::FaceSetReport report;
        if (!faces::append_connected_face_set(mesh, *shell.value(), resolver, true, false, report))
            return make_err(Error::missing("Missing CfsFaces", 0));
        // Voids (IfcFacetedBrepWithVoids): only when the outer shell gave a solid to hollow.
        if (const auto* voids = list_at(entity, 1); voids && report.faces > 0) {
            for (const auto& void_ref : *voids) {
                auto id = void_ref.as_entity_ref();
                SharedEntity inner = id ? resolver.peek(*id) : nullptr;
                if (!inner || !faces::append_connected_face_set(mesh, *inner, resolver, true, true, report))
                    context.note("void shell not read");
            }
        }
        report.note_on(context);
        return mesh;
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_faceted_brep() { return std::make_shared<FacetedBrep>(); }

}  // namespace ostrel_geometry::processors
