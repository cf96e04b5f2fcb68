/*
 * Turns sets of faces into triangles: the bounds of a face are read into an outer loop and holes,
 * triangulated in the face's plane and appended to a mesh that may already hold other shells. Each
 * polygon face brings its own vertices with one normal, so nothing is shared across edges. Faces
 * on surfaces, and faces without a usable polygon, go to a tessellator if the caller gives one.
 * What went wrong is gathered in a FaceSetReport, which can span several shells and becomes notes
 * at the end. A closed shell is oriented last, by the sign of its volume.
 */
#include "polygon_faces.hpp"

#include <algorithm>
#include <cmath>

#include "../attributes.hpp"
#include "../faces/advanced_face.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "ostrel/geometry/triangulator.hpp"

namespace ostrel_geometry::faces {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityResolver;
using ostrel_model::SharedEntity;
using ostrel_model::TypeCode;
using namespace detail;

namespace {

// A vector too short or not finite gives +z with ok false, so that a degenerate face still gets a
// finite normal.
Vec3 normalised(const Vec3& v, bool& ok) {
    double len = v.length();
    ok = len > 1e-10 && std::isfinite(len);
    return ok ? v * (1.0 / len) : Vec3{0, 0, 1};
}

// Newell's sum over the edges: it points to the side from which the loop runs counter-clockwise,
// and its length is twice the area. It also holds for concave loops and for collinear corners. The
// unit square (0,0), (1,0), (1,1), (0,1) gives (0, 0, 2).
Vec3 newell(const std::vector<Vec3>& loop) {
    Vec3 n;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vec3& a = loop[i];
        const Vec3& b = loop[(i + 1) % loop.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Reads one bound's loop, reversed when its Orientation is false; empty when unusable.
std::vector<Vec3> read_loop(const DecodedEntity& bound, const EntityResolver& resolver) {
    std::vector<Vec3> points;
    auto loop_id = bound.ref_at(0);
    if (!loop_id) return points;
    SharedEntity loop = resolver.peek(*loop_id);
    if (!loop) return points;
    const auto* polygon = list_at(*loop, 0);
    if (!polygon) return points;
    for (const auto& item : *polygon) {
        auto p = point_of(item, resolver);
        // One unreadable point drops the whole loop; leaving just that point out would change the
        // outline.
        if (!p) return {};
        points.push_back(*p);
    }
    if (points.size() < 3) return {};
    const ostrel_model::AttributeValue* orientation = bound.attribute(1);
    // A missing Orientation, or one of another kind, leaves the points in stored order. Reversing
    // them flips the normal too, since it is computed from that order.
    bool reversed = false;
    if (orientation) {
        if (auto e = orientation->as_enum()) reversed = (*e == "F" || *e == ".F.");
        else if (orientation->kind() == ostrel_model::ValueKind::Bool) reversed = !orientation->bool_payload();
    }
    if (reversed) std::reverse(points.begin(), points.end());
    return points;
}

}  // namespace

// The outer loop must have at least three points, which read_loop ensures. Positions hold the
// outer loop first and then the holes in order, and the indices count along that sequence.
PlanarFace triangulate_planar_face(const std::vector<Vec3>& outer, const std::vector<std::vector<Vec3>>& holes) {
    PlanarFace face;
    auto push = [&face](const Vec3& p) { face.positions.push_back(p); };
    const std::size_t n = outer.size();
    bool ok = false;
    Vec3 normal;
    if (n < 5) {
        normal = (outer[1] - outer[0]).cross(outer[2] - outer[0]);
        // The first three corners may lie on one line, so the other half of the quad is tried. The
        // Newell normal then replaces either one unless it vanishes, as it does for a quad that
        // crosses itself with equal halves.
        if (normal.length() <= 1e-10 && n == 4) normal = (outer[2] - outer[0]).cross(outer[3] - outer[0]);
        if (n == 4) {
            Vec3 quad = newell(outer);
            if (quad.length() > 1e-10) normal = quad;
        }
    } else {
        normal = newell(outer);
    }
    normal = normalised(normal, ok);
    face.normal = normal;

    bool has_holes = false;
    // Loops under three points do not count as holes; the loop that collects the holes below skips
    // them by the same test.
    for (const auto& h : holes) has_holes |= h.size() >= 3;
    for (const Vec3& p : outer) push(p);
    if (!has_holes && n == 3) {
        face.indices = {0, 1, 2};
        return face;
    }
    if (!has_holes && n == 4) {
        // Split along the diagonal that lies inside the quad: 0-2 unless corner 1 or 3 is reflex.
        auto side = [&](const Vec3& a, const Vec3& b, const Vec3& c) { return normal.dot((b - a).cross(c - a)); };
        // Take (0,0), (2,1), (4,0), (2,4), reflex at corner 1: the first side is -4, so 0-2 is
        // out, and both tests for 1-3 give 6, so the quad is split there. If neither diagonal
        // passes, 0-2 is used.
        bool diagonal_02 = side(outer[0], outer[1], outer[2]) >= 0 && side(outer[2], outer[3], outer[0]) >= 0;
        if (diagonal_02 || side(outer[1], outer[2], outer[3]) < 0 || side(outer[3], outer[0], outer[1]) < 0)
            face.indices = {0, 1, 2, 0, 2, 3};
        else
            face.indices = {0, 1, 3, 1, 2, 3};
        return face;
    }

    // Project onto the face plane: (u, v, n) is right-handed, so counter-clockwise about n stays
    // counter-clockwise in (u, v).
    Vec3 r = (std::fabs(normal.x) <= std::fabs(normal.y) && std::fabs(normal.x) <= std::fabs(normal.z)) ? Vec3{1, 0, 0}
             : (std::fabs(normal.y) <= std::fabs(normal.z))                                           ? Vec3{0, 1, 0}
                                                                                                      : Vec3{0, 0, 1};
    bool okr = false;
    // r is the axis least aligned with the normal, so this cross product is at least about 0.82
    // long and okr needs no check.
    Vec3 u = normalised(normal.cross(r), okr);
    Vec3 v = normalised(normal.cross(u), okr);
    // Measuring from a corner keeps the plane coordinates small when the model lies far from the
    // origin.
    const Vec3 origin = outer[0];
    std::vector<double> coords;
    auto flat = [&](const Vec3& p) {
        Vec3 d = p - origin;
        coords.push_back(u.dot(d));
        coords.push_back(v.dot(d));
    };
    for (const Vec3& p : outer) flat(p);
    // Triangles from corner 0 over the outer loop only: five corners give (0,1,2), (0,2,3) and
    // (0,3,4).
    auto fan = [&face, n]() {
        face.indices.clear();
        for (uint32_t k = 1; k + 1 < n; ++k) face.indices.insert(face.indices.end(), {0, k, k + 1});
    };
    if (has_holes) {
        std::vector<uint32_t> starts;
        for (const auto& h : holes) {
            if (h.size() < 3) continue;
            // A hole starts at a point index, not at an index into coords, which holds two numbers
            // per point: after an outer loop of four points it is 8 / 2 = 4. Each hole point goes
            // to coords and positions together, so that the triangulator's indices fit both.
            starts.push_back(static_cast<uint32_t>(coords.size() / 2));
            for (const Vec3& p : h) {
                flat(p);
                push(p);
            }
        }
        auto tri = triangulate_polygon(coords, starts);
        if (tri) {
            face.indices = std::move(tri).value();
        } else {
            face.positions.resize(n);  // the holes are dropped with the fallback
            face.fell_back = true;
            fan();
        }
        return face;
    }
    // Small loops whose turns all have the same sign are fanned without calling the triangulator;
    // larger ones go straight to it.
    if (n <= 8) {
        int sign = 0;
        bool convex = true;
        for (std::size_t i = 0; i < n && convex; ++i) {
            double ax = coords[2 * i], ay = coords[2 * i + 1];
            double bx = coords[2 * ((i + 1) % n)], by = coords[2 * ((i + 1) % n) + 1];
            double cx = coords[2 * ((i + 2) % n)], cy = coords[2 * ((i + 2) % n) + 1];
            double c = (bx - ax) * (cy - by) - (by - ay) * (cx - bx);
            // Nearly straight corners have no reliable sign and must not make the loop look
            // concave.
            if (std::fabs(c) <= 1e-10) continue;
            int s = c > 0 ? 1 : -1;
            if (sign == 0) sign = s;
            else if (s != sign) convex = false;
        }
        if (convex) {
            fan();
            return face;
        }
    }
    auto tri = triangulate_polygon(coords, {});
    if (tri) {
        face.indices = std::move(tri).value();
    } else {
        face.fell_back = true;
        fan();
    }
    return face;
}

void append_face(LocalMesh& mesh, const PlanarFace& face) {
    // Taken before the vertices are added, since the face's indices count from 0: with 10 vertices
    // in the mesh, index 2 becomes 12.
    const auto base = static_cast<uint32_t>(mesh.vertex_count());
    for (const Vec3& p : face.positions) mesh.add_vertex(p, face.normal);
    for (uint32_t i : face.indices) mesh.indices.push_back(base + i);
}

// Sums the tetrahedra between the origin and each triangle from first_index on; the result is
// positive when the triangles run counter-clockwise seen from outside. A corner tetrahedron with
// unit edges along the axes has one triangle off the origin, which adds 1, so the volume is 1/6.
double signed_volume(const LocalMesh& mesh, std::size_t first_index) {
    // Without one whole triangle there is no volume, and no index to take the origin from.
    if (first_index + 2 >= mesh.indices.size()) return 0.0;
    // Relative to a point of the shell itself, which keeps far-out coordinates from cancelling.
    const Vec3 origin = mesh.positions[mesh.indices[first_index]];
    double six_volume = 0.0;
    for (std::size_t t = first_index; t + 2 < mesh.indices.size(); t += 3) {
        const Vec3 a = mesh.positions[mesh.indices[t]] - origin;
        const Vec3 b = mesh.positions[mesh.indices[t + 1]] - origin;
        const Vec3 c = mesh.positions[mesh.indices[t + 2]] - origin;
        six_volume += a.dot(b.cross(c));
    }
    return six_volume / 6.0;
}

// Winding and normals must flip together. Both loops run to the end of the mesh, so the shell to
// be turned has to be the last one appended.
void turn_round(LocalMesh& mesh, std::size_t first_vertex, std::size_t first_index) {
    for (std::size_t t = first_index; t + 2 < mesh.indices.size(); t += 3) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    for (std::size_t v = first_vertex; v < mesh.normals.size(); ++v) mesh.normals[v] = mesh.normals[v] * -1.0;
}

// Skipped faces and fans give one note each, however many faces were affected; failures give one
// per distinct reason.
void FaceSetReport::note_on(const ItemContext& context) const {
    if (skipped) context.note("face without a polygon loop skipped");
    if (fell_back) context.note("face not triangulated: fan used");
    for (const std::string& failure : failures) context.note("face not meshed: " + failure);
}

namespace {

// Meshes a face on a surface, or a face bounded by edge loops, by the tessellator.
void append_surface_face(LocalMesh& mesh, const DecodedEntity& face, AdvancedFaceTessellator& surface_faces,
                         FaceSetReport& report) {
    auto face_mesh = surface_faces.tessellate(face);
    if (!face_mesh) {
        const std::string& reason = face_mesh.error().message;
        // A reason is kept once, so a shell with many faces failing alike does not flood the
        // notes.
        if (std::find(report.failures.begin(), report.failures.end(), reason) == report.failures.end())
            report.failures.push_back(reason);
        return;
    }
    ++report.faces;
    mesh.append(face_mesh.value());
}

}  // namespace

// Returns false only when the face list is missing. A set whose faces were all skipped still
// returns true, so callers look at report.faces to learn whether anything was meshed.
bool append_connected_face_set(LocalMesh& mesh, const DecodedEntity& face_set, const EntityResolver& resolver, bool closed,
                               bool inward, FaceSetReport& report, AdvancedFaceTessellator* surface_faces) {
    const auto* faces = list_at(face_set, 0);
    if (!faces) return false;
    // Where this set begins in the mesh, so that the orientation step at the end leaves earlier
    // shells alone.
    const std::size_t first_vertex = mesh.vertex_count(), first_index = mesh.indices.size();
    for (const auto& face_ref : *faces) {
        auto face_id = face_ref.as_entity_ref();
        SharedEntity face = face_id ? resolver.peek(*face_id) : nullptr;
        if (face && surface_faces && (is_type(face->ifc_type(), "IfcAdvancedFace") || is_type(face->ifc_type(), "IfcFaceSurface"))) {
            append_surface_face(mesh, *face, *surface_faces, report);
            continue;
        }
        const auto* bounds = face ? list_at(*face, 0) : nullptr;
        if (!bounds) {
            ++report.skipped;
            continue;
        }
        std::vector<Vec3> outer;
        std::vector<std::vector<Vec3>> holes;
        for (const auto& bound_ref : *bounds) {
            auto bound_id = bound_ref.as_entity_ref();
            SharedEntity bound = bound_id ? resolver.peek(*bound_id) : nullptr;
            if (!bound) continue;
            std::vector<Vec3> loop = read_loop(*bound, resolver);
            if (loop.empty()) continue;
            // An IfcFaceOuterBound takes the outer place whenever it comes, and a loop that held
            // the place until then becomes a hole. Without one, the first usable loop is the outer
            // one.
            if (bound->ifc_type() == TypeCode::IfcFaceOuterBound) {
                if (!outer.empty()) holes.push_back(std::move(outer));
                outer = std::move(loop);
            } else if (!outer.empty()) {
                holes.push_back(std::move(loop));
            } else {
                outer = std::move(loop);
            }
        }
        if (outer.empty()) {
            // The face has bounds but no polygon among them, as with edge loops, which the
            // tessellator can take.
            if (surface_faces) append_surface_face(mesh, *face, *surface_faces, report);
            else ++report.skipped;
            continue;
        }
        PlanarFace planar = triangulate_planar_face(outer, holes);
        report.fell_back |= planar.fell_back;
        ++report.faces;
        append_face(mesh, planar);
    }
    // An outer shell should have positive volume and a cavity negative, since its faces look into
    // the void. A volume of -2 is turned round for an outer shell and kept for an inward one. Open
    // sets keep their stored winding, as they enclose nothing to measure.
    if (closed && (signed_volume(mesh, first_index) < 0) != inward) turn_round(mesh, first_vertex, first_index);
    return true;
}

}  // namespace ostrel_geometry::faces
