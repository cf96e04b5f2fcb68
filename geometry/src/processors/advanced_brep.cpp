// IfcAdvancedBrep and IfcAdvancedBrepWithVoids: closed shells of faces on planes, cylinders and
// B-spline surfaces, bounded by edges over any curve the curve module reads. Faces sharing an
// edge share its points, so the shells stay closed; void shells face into their voids.

#include <algorithm>
#include <functional>
#include <tuple>
#include <unordered_map>

#include "../attributes.hpp"
#include "../faces/advanced_face.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using ostrel_model::DecodedEntity;
using ostrel_model::SharedEntity;
using namespace detail;

namespace {

double signed_volume(const LocalMesh& mesh, std::size_t first_index) {
    if (first_index >= mesh.indices.size()) return 0;
    const Vec3 centre = mesh.positions[mesh.indices[first_index]];
    double total = 0;
    for (std::size_t t = first_index; t + 2 < mesh.indices.size(); t += 3) {
        const Vec3 a = mesh.positions[mesh.indices[t]] - centre, b = mesh.positions[mesh.indices[t + 1]] - centre,
                   c = mesh.positions[mesh.indices[t + 2]] - centre;
        total += a.dot(b.cross(c));
    }
    return total / 6;
}

// Whether the triangles from first_index on close up: every edge met once each way. Faces
// sharing an edge share its points exactly, so positions compare exactly.
bool closed_since(const LocalMesh& mesh, std::size_t first_index) {
    struct Key {
        Vec3 a, b;
        bool operator==(const Key& o) const { return a.x == o.a.x && a.y == o.a.y && a.z == o.a.z && b.x == o.b.x && b.y == o.b.y && b.z == o.b.z; }
    };
    struct Hash {
        std::size_t operator()(const Key& k) const {
            std::size_t h = 0;
            for (double d : {k.a.x, k.a.y, k.a.z, k.b.x, k.b.y, k.b.z}) h = h * 1000003u ^ std::hash<double>{}(d);
            return h;
        }
    };
    std::unordered_map<Key, int, Hash> balance;
    for (std::size_t t = first_index; t + 2 < mesh.indices.size(); t += 3)
        for (std::size_t k = 0; k < 3; ++k) {
            const Vec3& a = mesh.positions[mesh.indices[t + k]];
            const Vec3& b = mesh.positions[mesh.indices[t + (k + 1) % 3]];
            // Lexicographic order picks one key per undirected edge; the sign keeps the direction.
            const bool forwards = std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
            balance[forwards ? Key{a, b} : Key{b, a}] += forwards ? 1 : -1;
        }
    for (const auto& entry : balance)
        if (entry.second != 0) return false;
    return true;
}

// Turns the triangles and normals added since first_vertex / first_index inside out.
void reverse_since(LocalMesh& mesh, std::size_t first_vertex, std::size_t first_index) {
    for (std::size_t t = first_index; t + 2 < mesh.indices.size(); t += 3) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    for (std::size_t v = first_vertex; v < mesh.normals.size(); ++v) mesh.normals[v] = mesh.normals[v] * -1.0;
}

class AdvancedBrep final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override { return {"IfcAdvancedBrep", "IfcAdvancedBrepWithVoids"}; }

    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        AdvancedFaceTessellator faces(context);
        LocalMesh mesh;
        auto outer = required_ref(entity, 0, "Missing Outer", context.resolver);
        if (!outer) return make_err(std::move(outer).error());
        if (auto added = add_shell(*outer.value(), faces, context, mesh, true); !added) return make_err(std::move(added).error());
        if (const auto* voids = list_at(entity, 1)) {
            for (const auto& void_ref : *voids) {
                auto id = void_ref.as_entity_ref();
                if (!id) continue;
                SharedEntity shell = context.resolver.peek(*id);
                if (!shell) return make_err(Error::not_found(*id));
                if (auto added = add_shell(*shell, faces, context, mesh, false); !added) return make_err(std::move(added).error());
            }
        }
        if (mesh.empty()) return make_err(Error::invalid_profile("B-rep has no faces"));
        return mesh;
    }

private:
    // Appends one shell's faces; an outer shell encloses positive volume, a void negative.
    static Result<bool> add_shell(const DecodedEntity& shell, AdvancedFaceTessellator& faces, const ItemContext& context,
                                  LocalMesh& mesh, bool outer) {
        const auto* face_list = list_at(shell, 0);
        if (!face_list) return make_err(Error::missing("Missing CfsFaces", 0));
        const std::size_t first_vertex = mesh.vertex_count(), first_index = mesh.indices.size();
        for (const auto& face_ref : *face_list) {
            auto id = face_ref.as_entity_ref();
            if (!id) continue;
            SharedEntity face = context.resolver.peek(*id);
            if (!face) return make_err(Error::not_found(*id));
            auto face_mesh = faces.tessellate(*face);
            if (!face_mesh) return make_err(std::move(face_mesh).error());
            if (!context.within_budget(mesh.triangle_count() + face_mesh.value().triangle_count()))
                return make_err(Error::invalid_parameter(reason::kBudget));
            mesh.append(face_mesh.value());
        }
        // Only a closed shell has an inside to face away from.
        const double volume = closed_since(mesh, first_index) ? signed_volume(mesh, first_index) : 0.0;
        // A void's shell is written facing out of the void, as every closed shell is; as part of
        // the solid it faces into it.
        if (outer ? volume < 0 : volume > 0) {
            if (outer) context.note("shell faces inwards: reversed");
            reverse_since(mesh, first_vertex, first_index);
        }
        return true;
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_advanced_brep() { return std::make_shared<AdvancedBrep>(); }

}  // namespace ostrel_geometry::processors
