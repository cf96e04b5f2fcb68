// IfcSectionedSurface (IFC4X3): an open surface through cross-section curves (typically
// IfcOpenCrossProfileDef) standing upright at stations along a directrix, placed and blended as
// in IfcSectionedSolidHorizontal: the profile's x to the left, its y up. Closed profiles give their
// boundary, with nothing across the ends. The triangles face up (the way the profiles' y axes
// point). Drafts of IFC4X3 give the stations as IfcPointByDistanceExpression directly and add a
// fourth attribute, which is ignored.

#include "../attributes.hpp"
#include "processors.hpp"
#include "sectioned_sweep.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using namespace detail;

namespace {

// The profile's loops as curves that end where they start: swept, they give no end caps.
Profile2D boundary_curves(Profile2D profile) {
    for (ProfileRegion& region : profile.regions) {
        region.outer.push_back(region.outer.front());
        profile.curves.push_back(std::move(region.outer));
        for (auto& hole : region.holes) {
            hole.push_back(hole.front());
            profile.curves.push_back(std::move(hole));
        }
    }
    profile.regions.clear();
    return profile;
}

class SectionedSurface final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcSectionedSurface"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        auto attributes = read_sectioned_attributes(entity, context, "Missing Directrix", 2, 1);
        if (!attributes) return make_err(std::move(attributes).error());
        const auto [directrix, sections_list, positions] = attributes.value();
        auto stations = read_stations(*positions, 1, context);
        if (!stations) return make_err(std::move(stations).error());
        CurveReader curves = context.curves();
        auto matched = read_cross_sections(*sections_list, 2, curves);
        if (!matched) return make_err(std::move(matched).error());
        std::vector<Profile2D> shapes;
        for (Profile2D& profile : matched.value()) shapes.push_back(boundary_curves(std::move(profile)));
        auto curve = curves.read(*directrix);
        if (!curve) return make_err(std::move(curve).error());
        auto path = path_through_stations(*curve.value(), stations.value(), curves);
        if (!path) return make_err(std::move(path).error());
        if (!context.within_budget(sweep_triangle_count(shapes.front(), path.value().path.points.size(), false)))
            return make_err(Error::invalid_parameter(reason::kBudget));
        const auto sections = upright_sections(path.value(), shapes, stations.value());
        auto mesh = sweep_sections(shapes.front(), shapes.back(), sections, false);
        if (!mesh) return mesh;
        face_up(mesh.value());
        return mesh;
    }

private:
    static void face_up(LocalMesh& mesh) {
        double up = 0;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const Vec3& a = mesh.positions[mesh.indices[t]];
            up += (mesh.positions[mesh.indices[t + 1]] - a).cross(mesh.positions[mesh.indices[t + 2]] - a).z;
        }
        if (up >= 0) return;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
        mesh.compute_normals();
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_sectioned_surface() { return std::make_shared<SectionedSurface>(); }

}  // namespace ostrel_geometry::processors
