// IfcShellBasedSurfaceModel (open and closed shells) and IfcFaceBasedSurfaceModel (connected face
// sets): surfaces of planar polygonal faces and of faces on surfaces (IfcAdvancedFace). Closed
// shells are turned to face outwards; open ones keep the side their faces give.

#include "../attributes.hpp"
#include "../faces/advanced_face.hpp"
#include "polygon_faces.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using ostrel_model::SharedEntity;
using namespace detail;

namespace {

class SurfaceModel final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override {
        return {"IfcShellBasedSurfaceModel", "IfcFaceBasedSurfaceModel"};
    }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        const auto* shells = list_at(entity, 0);
        if (!shells) return make_err(Error::missing("Missing shells", 0));
        AdvancedFaceTessellator surface_faces(context);
        LocalMesh mesh;
        faces::FaceSetReport report;
        for (const auto& shell_ref : *shells) {
            auto id = shell_ref.as_entity_ref();
            SharedEntity shell = id ? context.resolver.peek(*id) : nullptr;
            const bool closed = shell && is_type(shell->ifc_type(), "IfcClosedShell");
            if (!shell || !faces::append_connected_face_set(mesh, *shell, context.resolver, closed, false, report, &surface_faces))
                context.note("shell not read");
        }
        report.note_on(context);
        return mesh;
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_surface_model() { return std::make_shared<SurfaceModel>(); }

}  // namespace ostrel_geometry::processors
