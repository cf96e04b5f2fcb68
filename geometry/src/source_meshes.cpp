/*
 * Converts an element's ready-made face lists into flat-shaded triangles appended to one shared
 * mesh. append_source_geometry works in two passes: the first validates every mesh and adds up its
 * triangles and corners, the second moves points into the world and builds faces. The checks of
 * the first pass are what let append_faces index points and corners without testing them again.
 * Each mesh that yields triangles gets an ItemRange, so its share of the output can be traced back
 * to its node. Unusable meshes and faces are reported and skipped, while going over the budget
 * rejects the whole element.
 */
#include "source_meshes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/geometry/triangulator.hpp"
#include "ostrel/geometry/type_match.hpp"

namespace ostrel_geometry {

using ostrel_model::EntityId;
using ostrel_model::SourceGeometry;

namespace {

constexpr const char* kMeshType = "usd::usdgeom::mesh";
constexpr const char* kCurvesType = "usd::usdgeom::basiscurves";
constexpr const char* kCurvesNotMeshed = "curves are not meshed";
constexpr const char* kIndexOutOfRange = "face vertex index out of range";
constexpr const char* kCountsMismatch = "faceVertexCounts do not add up to the faceVertexIndices";
constexpr const char* kNotTriangles = "without faceVertexCounts, faceVertexIndices must be triangles";
constexpr const char* kDegenerateFaces = "degenerate faces skipped";
constexpr const char* kUntriangulatedFaces = "faces that could not be triangulated skipped";

// The faces' vertex counts, or a reason why the mesh's faces cannot be read.
Result<std::vector<int64_t>> face_counts(const SourceGeometry& g) {
    // Without counts the indices are read as plain triangles: 12 indices give four faces of 3. No
    // indices at all is accepted here and reported later as an empty item.
    if (g.face_vertex_counts.empty()) {
        if (g.face_vertex_indices.size() % 3 != 0) return make_err(Error::invalid_parameter(kNotTriangles));
        return std::vector<int64_t>(g.face_vertex_indices.size() / 3, 3);
    }
    uint64_t total = 0;
    for (int64_t count : g.face_vertex_counts) {
        // Negative counts must be refused before the unsigned cast, which would make them huge.
        // Counts of 0 to 2 pass and are skipped later as degenerate.
        if (count < 0 || static_cast<uint64_t>(count) > g.face_vertex_indices.size()) return make_err(Error::invalid_parameter(kCountsMismatch));
        total += static_cast<uint64_t>(count);
    }
    // With 7 indices, counts {4, 3} pass; with 8 they fail. Equality guarantees that append_faces,
    // stepping by these counts, ends exactly at the end of the index list.
    if (total != g.face_vertex_indices.size()) return make_err(Error::invalid_parameter(kCountsMismatch));
    return g.face_vertex_counts;
}

// Sums one term per edge, giving a vector along the normal whose length is twice the area, also
// for concave outlines. The unit square (0,0), (1,0), (1,1), (0,1) gives (0, 0, 2). Corners on one
// line give zero, which append_faces takes as degenerate.
Vec3 newell_normal(const std::vector<Vec3>& polygon) {
    Vec3 n;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[(i + 1) % polygon.size()];
        n = n + Vec3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    }
    return n;
}

// Triangles of one planar-ish polygon as corner indices, counter-clockwise about `normal`;
// empty when the polygon cannot be triangulated.
std::vector<uint32_t> triangulate_face(const std::vector<Vec3>& polygon, const Vec3& normal) {
    // The normal was computed from these same corners, so their order is already counter-clockwise
    // about it.
    if (polygon.size() == 3) return {0, 1, 2};
    // A frame (u, v, normal), right-handed, so that counter-clockwise in (u, v) is about the normal.
    const Vec3 helper = std::fabs(normal.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    // The helper is chosen to be well away from the normal's direction, so this cross product
    // cannot vanish and the division below is sound. For normal (0, 0, 1), u is (0, -1, 0) and v
    // is (1, 0, 0), and u cross v gives the normal back.
    Vec3 u = helper.cross(normal);
    u = u * (1.0 / u.length());
    const Vec3 v = normal.cross(u);
    std::vector<double> coords;
    coords.reserve(2 * polygon.size());
    // Distance along the normal is dropped, so a slightly warped face is triangulated by its flat
    // outline. Corner order is kept, so the returned indices still refer to `polygon`.
    for (const Vec3& p : polygon) coords.insert(coords.end(), {p.dot(u), p.dot(v)});
    auto triangles = triangulate_polygon(coords, {});
    if (!triangles) return {};
    return std::move(triangles).value();
}

// Faces skipped in one mesh, by cause. The caller only asks whether each is nonzero, so a mesh
// gets one diagnostic per cause however many faces are affected.
struct MeshCounts {
    std::size_t degenerate = 0, untriangulated = 0;
};

// Appends one mesh, already in world metres, with flat normals; the faces' corner lists are
// reversed first when `mirrored`, so that the outside stays the outside.
void append_faces(const SourceGeometry& g, const std::vector<Vec3>& world, const std::vector<int64_t>& counts, bool mirrored,
                  LocalMesh& out, MeshCounts& skipped) {
    std::vector<Vec3> polygon;
    std::size_t at = 0;
    for (int64_t count : counts) {
        polygon.clear();
        for (int64_t k = 0; k < count; ++k) polygon.push_back(world[static_cast<std::size_t>(g.face_vertex_indices[at + static_cast<std::size_t>(k)])]);
        // Advances before any `continue`, since otherwise a skipped face would shift the corners
        // of all later ones.
        at += static_cast<std::size_t>(count);
        // Reversing comes before the normal is computed, so that normal and corner order agree.
        if (mirrored) std::reverse(polygon.begin(), polygon.end());
        const Vec3 n = newell_normal(polygon);
        const double length = n.length();
        // Written as !(length > 0) so that NaN is rejected as well as zero.
        if (polygon.size() < 3 || !(length > 0) || !std::isfinite(length)) {
            ++skipped.degenerate;
            continue;
        }
        const Vec3 normal = n * (1.0 / length);
        const std::vector<uint32_t> corners = triangulate_face(polygon, normal);
        if (corners.empty()) {
            ++skipped.untriangulated;
            continue;
        }
        // Taken before the face's vertices are added, because the triangulator counts from 0: with
        // 4 vertices present, corners 0, 1, 2 become 4, 5, 6. Vertices are not shared between
        // faces, which lets each carry its own face's normal.
        const auto base = static_cast<uint32_t>(out.positions.size());
        for (const Vec3& p : polygon) out.add_vertex(p, normal);
        for (std::size_t t = 0; t + 2 < corners.size(); t += 3) out.add_triangle(base + corners[t], base + corners[t + 1], base + corners[t + 2]);
    }
}

// The mesh's points moved into the world and scaled to metres; false when one is not finite or
// lies beyond what the element pipeline can hold.
bool world_points(const SourceGeometry& g, double unit_scale, std::vector<Vec3>& out) {
    Matrix4 m;
    m.m = g.transform;
    out.clear();
    out.reserve(g.points.size() / 3);
    // An incomplete last point is ignored: 10 numbers make 3 points. The index check in
    // append_source_geometry rounds down the same way, so an accepted index always has a point
    // here.
    for (std::size_t i = 0; i + 2 < g.points.size(); i += 3) {
        // Scaling comes after the transform, so its translation is scaled too: an offset of 2000
        // at scale 0.001 moves the mesh by 2 metres.
        const Vec3 p = m.transform_point({g.points[i], g.points[i + 1], g.points[i + 2]}) * unit_scale;
        if (!p.finite() || std::fabs(p.x) >= kMaxCoordinate || std::fabs(p.y) >= kMaxCoordinate || std::fabs(p.z) >= kMaxCoordinate)
            return false;
        out.push_back(p);
    }
    return true;
}

}  // namespace

bool append_source_geometry(const ostrel_model::GeometrySource& source, const ostrel_model::DecodedEntity& element,
                            double unit_scale, const GeometrySettings& settings, DiagnosticSink& sink, LocalMesh& out,
                            std::vector<ItemRange>& items) {
    const std::vector<SourceGeometry> parts = source.element_geometry(element.id());

    // Read and check every mesh first, so that the budget is known before anything is built.
    struct Readable {
        // Points into `parts`, which must therefore stay alive and unchanged until the second pass
        // is over.
        const SourceGeometry* geometry;
        std::vector<int64_t> counts;
    };
    std::vector<Readable> meshes;
    uint64_t triangles = 0, corners = 0;
    for (const SourceGeometry& g : parts) {
        if (g.kind == SourceGeometry::Kind::Curves) {
            sink.add(g.node, kCurvesType, kCurvesNotMeshed);
            continue;
        }
        if (!g.problem.empty()) {
            sink.add(g.node, kMeshType, g.problem);
            continue;
        }
        auto counts = face_counts(g);
        if (!counts) {
            sink.add(g.node, kMeshType, counts.error().message);
            continue;
        }
        const auto point_count = static_cast<int64_t>(g.points.size() / 3);
        if (std::any_of(g.face_vertex_indices.begin(), g.face_vertex_indices.end(),
                        [&](int64_t i) { return i < 0 || i >= point_count; })) {
            sink.add(g.node, kMeshType, kIndexOutOfRange);
            continue;
        }
        // A polygon of n corners makes n - 2 triangles, so counts {4, 3} add 3. Faces that turn
        // out degenerate are still counted, as nothing has been built yet.
        for (int64_t count : *counts) triangles = saturating_add(triangles, count >= 3 ? static_cast<uint64_t>(count - 2) : 0);
        corners = saturating_add(corners, g.face_vertex_indices.size());
        meshes.push_back({&g, std::move(counts).value()});
    }
    // Every corner becomes a vertex of its own: 32-bit indices bound them whatever the budget says.
    if (triangles > settings.triangle_budget || corners > std::numeric_limits<uint32_t>::max() / 4) {
        // Diagnostics of meshes refused above stay in the sink, while `out` and `items` are still
        // untouched.
        sink.add(element.id(), type_display_name(element.ifc_type()), reason::kBudget);
        return false;
    }

    std::vector<Vec3> world;
    for (const Readable& mesh : meshes) {
        const SourceGeometry& g = *mesh.geometry;
        if (!world_points(g, unit_scale, world)) {
            sink.add(g.node, kMeshType, reason::kNonFinite);
            continue;
        }
        Matrix4 m;
        m.m = g.transform;
        // `out` may already hold triangles, so the range starts at the current count: 6 triangles
        // added after 10 are recorded as first 10, count 6.
        const auto first = static_cast<uint32_t>(out.triangle_count());
        MeshCounts skipped;
        // A negative determinant means the transform mirrors the mesh and turns its faces inside
        // out.
        append_faces(g, world, mesh.counts, m.determinant3() < 0, out, skipped);
        if (skipped.degenerate) sink.add(g.node, kMeshType, kDegenerateFaces);
        if (skipped.untriangulated) sink.add(g.node, kMeshType, kUntriangulatedFaces);
        const auto count = static_cast<uint32_t>(out.triangle_count()) - first;
        if (count == 0) {
            // Reported as empty only when no skipped face has already explained the lack of
            // triangles.
            if (!skipped.degenerate && !skipped.untriangulated) sink.add(g.node, kMeshType, reason::kEmptyItem);
            continue;
        }
        items.push_back({element.id(), g.node, EntityId(), first, count});
    }
    // True means the budget was kept, even if every mesh was dropped and nothing was appended.
    return true;
}

}  // namespace ostrel_geometry
