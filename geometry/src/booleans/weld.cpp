/*
 * Merges nearby corners of a triangle mesh and checks that the result is a closed, consistently
 * oriented surface. A hash grid finds an earlier vertex for each corner, then the triangles are
 * rewritten to the merged vertices to count their directed edges. Bad input ends the work early
 * with closed still false, so callers must test closed before they use the other fields.
 */
#include "weld.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace ostrel_geometry::booleans {

namespace {

using Cell = std::array<int64_t, 3>;

struct CellHash {
    // Equal hashes of different cells only cost time, since the map still compares the full keys.
    std::size_t operator()(const Cell& c) const {
        uint64_t h = 1469598103934665603ull;
        for (int64_t v : c) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

// Grid cells beyond this many steps from the origin would not fit the integer keys.
constexpr double kMaxCell = 1e15;

bool cell_of(const Vec3& p, double size, Cell& out) {
    // Rounding down gives cells of equal width on both sides of zero: with size 1, 0.5 falls in
    // cell 0 and -0.5 in cell -1.
    const std::array<double, 3> q{std::floor(p.x / size), std::floor(p.y / size), std::floor(p.z / size)};
    for (std::size_t k = 0; k < 3; ++k) {
        if (!std::isfinite(q[k]) || std::fabs(q[k]) > kMaxCell) return false;
        out[k] = static_cast<int64_t>(q[k]);
    }
    return true;
}

// The order of the ends is part of the key: 1 to 2 gives 4294967298 and 2 to 1 gives 8589934593.
uint64_t edge_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

}  // namespace

double weld_tolerance(const LocalMesh& mesh) {
    if (mesh.positions.empty()) return 0;
    Vec3 lo = mesh.positions.front(), hi = lo;
    for (const Vec3& p : mesh.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // A box diagonal of 10 gives a tolerance of 0.00001.
    return (hi - lo).length() * 1e-6;
}

WeldedMesh weld(const LocalMesh& mesh, double tolerance) {
    WeldedMesh out;
    const std::size_t count = mesh.positions.size();
    out.canonical.resize(count);
    if (!(tolerance > 0) || !std::isfinite(tolerance)) return out;

    // Each vertex looks for an earlier one within the tolerance in its own and the neighbouring
    // grid cells (cells as large as the tolerance, so no match lies farther away).
    std::unordered_map<Cell, std::vector<uint32_t>, CellHash> grid;
    grid.reserve(count);
    const double squared = tolerance * tolerance;
    for (uint32_t v = 0; v < count; ++v) {
        const Vec3& p = mesh.positions[v];
        Cell cell;
        if (!cell_of(p, tolerance, cell)) return out;
        // The first match found wins, not the nearest, so the result depends on the vertex order.
        uint32_t match = v;
        for (int64_t dx = -1; dx <= 1 && match == v; ++dx)
            for (int64_t dy = -1; dy <= 1 && match == v; ++dy)
                for (int64_t dz = -1; dz <= 1 && match == v; ++dz) {
                    auto found = grid.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
                    if (found == grid.end()) continue;
                    for (uint32_t other : found->second) {
                        const Vec3 d = mesh.positions[other] - p;
                        if (d.dot(d) <= squared) {
                            match = other;
                            break;
                        }
                    }
                }
        out.canonical[v] = match;
        // Only unmerged vertices enter the grid, so a merge target is never merged itself. With
        // tolerance 1, points at 0, 0.8 and 1.6 give two vertices: 0.8 joins 0, but 1.6 is too far
        // from 0 and stays.
        if (match == v) grid[cell].push_back(v);
    }

    // Every directed edge once, and its reverse once.
    std::unordered_map<uint64_t, uint32_t> edges;
    edges.reserve(mesh.indices.size());
    out.triangles.reserve(mesh.indices.size());
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        std::array<uint32_t, 3> corner{};
        bool valid = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const uint32_t index = mesh.indices[t + k];
            valid &= index < count;
            // Once an index is out of range, canonical is not read again for this triangle.
            corner[k] = valid ? out.canonical[index] : 0;
        }
        if (!valid) return out;
        // A collapsed triangle must not count its edges: its neighbours already pair up across it,
        // and its own would raise their counts to 2.
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[2] == corner[0]) continue;
        out.triangles.insert(out.triangles.end(), {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]});
        for (std::size_t k = 0; k < 3; ++k) ++edges[edge_key(corner[k], corner[(k + 1) % 3])];
    }
    out.closed = !out.triangles.empty() && std::all_of(edges.begin(), edges.end(), [&](const auto& edge) {
        // Two boxes that touch along an edge use each direction of it twice, so they are not
        // closed.
        if (edge.second != 1) return false;
        auto reverse = edges.find(edge_key(static_cast<uint32_t>(edge.first & 0xffffffffu), static_cast<uint32_t>(edge.first >> 32)));
        return reverse != edges.end() && reverse->second == 1;
    });
    return out;
}

}  // namespace ostrel_geometry::booleans
