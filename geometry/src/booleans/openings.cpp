#include "openings.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "weld.hpp"

namespace ostrel_geometry::booleans {

using ostrel_model::EntityId;

namespace {

// Distinct opening shapes kept; beyond this the cache starts afresh.
constexpr std::size_t kMaxPrepared = 100000;
// Distinct face planes of an item looked at for flush openings.
constexpr std::size_t kMaxFlushPlanes = 512;

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

uint64_t content_hash(const LocalMesh& mesh) {
    uint64_t h = 1469598103934665603ull;
    for (const Vec3& p : mesh.positions)
        for (double c : {p.x, p.y, p.z}) {
            uint64_t bits;
            std::memcpy(&bits, &c, sizeof bits);
            h = mix(h, bits);
        }
    for (uint32_t i : mesh.indices) h = mix(h, i);
    return h;
}

bool same_shape(const LocalMesh& a, const LocalMesh& b) {
    if (a.indices != b.indices || a.positions.size() != b.positions.size()) return false;
    for (std::size_t v = 0; v < a.positions.size(); ++v)
        if (a.positions[v].x != b.positions[v].x || a.positions[v].y != b.positions[v].y || a.positions[v].z != b.positions[v].z)
            return false;
    return true;
}

// The distinct planes of the mesh's triangles, facing out; none past `limit` (a finely curved
// host, whose planes would cost more than the slivers they prevent).
std::vector<Plane> face_planes(const LocalMesh& mesh, double tolerance, std::size_t limit) {
    std::vector<Plane> planes;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vec3& a = mesh.positions[mesh.indices[t]];
        const Vec3 cross = (mesh.positions[mesh.indices[t + 1]] - a).cross(mesh.positions[mesh.indices[t + 2]] - a);
        const double length = cross.length();
        if (!(length > tolerance * tolerance)) continue;  // a sliver's plane is noise
        const Vec3 normal = cross * (1.0 / length);
        const double offset = normal.dot(a);
        const bool known = std::any_of(planes.begin(), planes.end(), [&](const Plane& p) {
            return p.normal.dot(normal) > 1 - 1e-12 && std::abs(p.offset - offset) <= tolerance;
        });
        if (known) continue;
        if (planes.size() == limit) return {};
        planes.push_back({normal, offset});
    }
    return planes;
}

}  // namespace

const std::vector<EntityId>& Openings::of(EntityId element) const {
    if (!voids_) {
        voids_.emplace();
        // IfcRelVoidsElement: RelatingBuildingElement (4), RelatedOpeningElement (5).
        for (EntityId id : resolver_.ids_by_type(ostrel_model::IfcType(ostrel_model::TypeCode::IfcRelVoidsElement))) {
            ostrel_model::SharedEntity relation = resolver_.peek(id);
            if (!relation) continue;
            auto voided = relation->ref_at(4);
            auto opening = relation->ref_at(5);
            if (voided && opening && *voided != *opening) (*voids_)[*voided].push_back(*opening);
        }
        for (auto& [voided, openings] : *voids_) {
            std::sort(openings.begin(), openings.end());
            openings.erase(std::unique(openings.begin(), openings.end()), openings.end());
        }
    }
    static const std::vector<EntityId> none;
    auto found = voids_->find(element);
    return found == voids_->end() ? none : found->second;
}

ostrel_model::Result<Solid, SolidError> Openings::solid_of(const std::shared_ptr<const LocalMesh>& mesh) const {
    const uint64_t key = content_hash(*mesh);
    std::vector<Prepared>& bucket = solids_[key];
    for (const Prepared& prepared : bucket)
        if (prepared.mesh == mesh || same_shape(*prepared.mesh, *mesh)) return prepared.solid;
    if (solids_.size() > kMaxPrepared) {
        solids_.clear();
        return solid_of(mesh);
    }
    bucket.push_back({mesh, Solid::from_mesh(*mesh)});
    return bucket.back().solid;
}

ostrel_model::Result<bool, SolidError> cut(LocalMesh& item, const std::vector<Cutter>& cutters, const Vec3& shift) {
    const Bounds reach = bounds_of(item);
    std::vector<Solid> reaching;
    for (const Cutter& cutter : cutters)
        if (cutter.bounds.overlaps(reach)) reaching.push_back(cutter.solid);
    if (reaching.empty()) return false;

    LocalMesh moved = item;
    for (Vec3& p : moved.positions) p = p - shift;
    auto solid = Solid::from_mesh(moved);
    if (!solid) return ostrel_model::make_err(solid.error());
    // An opening flush with a face of the item (as written, or but for rounding) would leave a
    // sheet of no thickness over the hole, or a sliver along its edge: its corners on the item's
    // faces are moved just past them, so that it reaches through.
    const double flush = weld_tolerance(moved);
    const std::vector<Plane> planes = face_planes(moved, flush, kMaxFlushPlanes);
    for (Solid& cutter : reaching) cutter = cutter.pushed_past(planes, flush);
    auto result = solid.value().without(reaching).mesh();
    if (!result) return ostrel_model::make_err(result.error());
    item = std::move(result.value());
    for (Vec3& p : item.positions) p = p + shift;
    return true;
}

}  // namespace ostrel_geometry::booleans
