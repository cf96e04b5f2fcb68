// IfcAdvancedBrep and IfcAdvancedBrepWithVoids: closed shells of faces on planes, cylinders and
// B-spline surfaces, bounded by edges over any curve the curve module reads. Faces sharing an
// edge share its points, so the shells stay closed; the outer shell faces out, void shells face
// into their voids. A face that cannot be meshed is left out with a note; the others still are.

#include "../attributes.hpp"
#include "../faces/advanced_face.hpp"
#include "polygon_faces.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using ostrel_model::SharedEntity;
using namespace detail;

namespace {

class AdvancedBrep final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcAdvancedBrep", "IfcAdvancedBrepWithVoids"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto outer = required_ref(entity, 0, "Missing Outer", context.resolver);
        if (!outer) return make_err(std::move(outer).error());
        AdvancedFaceTessellator surface_faces(context);
        LocalMesh mesh;
        faces::FaceSetReport report;
        if (!faces::append_connected_face_set(mesh, *outer.value(), context.resolver, true, false, report, &surface_faces))
            return make_err(Error::missing("Missing CfsFaces", 0));
        if (const auto* voids = list_at(entity, 1); voids && !mesh.empty()) {
            for (const auto& void_ref : *voids) {
                auto id = void_ref.as_entity_ref();
                SharedEntity inner = id ? context.resolver.peek(*id) : nullptr;
                if (!inner || !faces::append_connected_face_set(mesh, *inner, context.resolver, true, true, report, &surface_faces))
                    context.note("void shell not read");
            }
        }
        // Nothing meshed: the first face's trouble is the item's.
        if (mesh.empty()) return make_err(Error::invalid_profile(report.failures.empty() ? "B-rep has no faces" : report.failures.front()));
        if (!context.within_budget(mesh.triangle_count())) return make_err(Error::invalid_parameter(reason::kBudget));
        report.note_on(context);
        return mesh;
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_advanced_brep() { return std::make_shared<AdvancedBrep>(); }

}  // namespace ostrel_geometry::processors
