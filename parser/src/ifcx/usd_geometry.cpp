// The USD geometry of IFCX elements: which nodes make up an element's shape, where they lie in
// the world, and their meshes and curves read into plain numbers.
//
// An element is a node with an IFC class. Its shape is its own mesh and those of the nodes below
// it (its children, and the children of the nodes it inherits from, its own slots winning), down
// to the next node with a class of its own, which is an element in turn. Invisible nodes (and
// what lies below them) and space boundaries are left out: the first are hidden in the document,
// the second are faces of the space's neighbours, not of the space.

#include <limits>
#include <unordered_set>

#include "ostrel/parser/ifcx/model.hpp"

namespace ostrel_parser::ifcx {

using ostrel_model::EntityId;
using ostrel_model::SourceGeometry;

namespace {

constexpr IfcxModel::Transform kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

IfcxModel::Transform multiply(const IfcxModel::Transform& a, const IfcxModel::Transform& b) {
    IfcxModel::Transform out{};
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t r = 0; r < 4; ++r) {
            double sum = 0;
            for (std::size_t k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
    return out;
}

bool read_number(const JsonValue& v, double& out) {
    switch (v.kind()) {
        case JsonValue::Kind::Unsigned: out = static_cast<double>(v.unsigned_value()); return true;
        case JsonValue::Kind::Signed: out = static_cast<double>(v.signed_value()); return true;
        case JsonValue::Kind::Float: out = v.float_value(); return true;
        default: return false;
    }
}

bool read_integer(const JsonValue& v, int64_t& out) {
    if (v.kind() == JsonValue::Kind::Signed) {
        out = v.signed_value();
        return true;
    }
    if (v.kind() == JsonValue::Kind::Unsigned && v.unsigned_value() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        out = static_cast<int64_t>(v.unsigned_value());
        return true;
    }
    return false;
}

// A list of whole numbers; false when it is not one.
bool read_integers(const JsonValue* list, std::vector<int64_t>& out) {
    if (!list || list->kind() != JsonValue::Kind::Array) return false;
    out.resize(list->items().size());
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!read_integer(list->items()[i], out[i])) return false;
    return true;
}

// A list of [x, y, z]; false when it is not one.
bool read_points(const JsonValue* list, std::vector<double>& out) {
    if (!list || list->kind() != JsonValue::Kind::Array) return false;
    out.resize(3 * list->items().size());
    for (std::size_t i = 0; i < list->items().size(); ++i) {
        const auto& xyz = list->items()[i].items();
        if (list->items()[i].kind() != JsonValue::Kind::Array || xyz.size() != 3) return false;
        for (std::size_t k = 0; k < 3; ++k)
            if (!read_number(xyz[k], out[3 * i + k])) return false;
    }
    return true;
}

void read_mesh(const JsonValue& mesh, SourceGeometry& out) {
    out.kind = SourceGeometry::Kind::Mesh;
    if (!mesh.is_object()) out.problem = "usd::usdgeom::mesh is not an object";
    else if (!read_points(mesh.member("points"), out.points)) out.problem = "points is not a list of [x, y, z]";
    else if (!read_integers(mesh.member("faceVertexIndices"), out.face_vertex_indices))
        out.problem = "faceVertexIndices is not a list of whole numbers";
    else if (const JsonValue* counts = mesh.member("faceVertexCounts"); counts && !read_integers(counts, out.face_vertex_counts))
        out.problem = "faceVertexCounts is not a list of whole numbers";
}

void read_curves(const JsonValue& curves, SourceGeometry& out) {
    out.kind = SourceGeometry::Kind::Curves;
    if (!curves.is_object()) out.problem = "usd::usdgeom::basiscurves is not an object";
    else if (!read_points(curves.member("points"), out.points)) out.problem = "points is not a list of [x, y, z]";
    else if (const JsonValue* counts = curves.member("curveVertexCounts"); counts && !read_integers(counts, out.curve_vertex_counts))
        out.problem = "curveVertexCounts is not a list of whole numbers";
}

bool invisible(const JsonValue* visibility) {
    const JsonValue* value = visibility ? visibility->member("visibility") : nullptr;
    return value && value->is_string() && value->string() == "invisible";
}

}  // namespace

std::optional<IfcxModel::Transform> IfcxModel::read_transform(const JsonValue& op) {
    // Rows of a row-vector matrix (translation in the last row) are the columns of ours.
    const JsonValue* rows = op.member("transform");
    if (!rows || rows->kind() != JsonValue::Kind::Array || rows->items().size() != 4) return std::nullopt;
    Transform out{};
    for (std::size_t row = 0; row < 4; ++row) {
        const JsonValue& values = rows->items()[row];
        if (values.kind() != JsonValue::Kind::Array || values.items().size() != 4) return std::nullopt;
        for (std::size_t col = 0; col < 4; ++col)
            if (!read_number(values.items()[col], out[4 * row + col])) return std::nullopt;
    }
    return out;
}

void IfcxModel::index_geometry() {
    usd_.mesh = nodes_.resolve_everywhere("usd::usdgeom::mesh");
    usd_.curves = nodes_.resolve_everywhere("usd::usdgeom::basiscurves");
    usd_.transform = nodes_.resolve_everywhere("usd::xformop");
    usd_.visibility = nodes_.resolve_everywhere("usd::usdgeom::visibility");
    usd_.space_boundary = nodes_.resolve_everywhere("bsi::ifc::spaceBoundary");
    // What each node or the parts below it carry (1: a mesh, 2: curves), in one pass over the
    // graph of parts, each node once, so that shared parts cost nothing more at load. A part met
    // again while it is still being walked (a cycle) adds what it carries itself.
    const std::size_t count = nodes_.nodes().size();
    std::vector<uint8_t> carries(count, 0), state(count, 0);  // state: 0 new, 1 walking, 2 done
    struct Frame {
        uint32_t node;
        std::vector<std::pair<std::string_view, uint32_t>> slots;
        std::size_t next = 0;
    };
    auto own = [&](uint32_t n) { return static_cast<uint8_t>((usd_.mesh[n] ? 1 : 0) | (usd_.curves[n] ? 2 : 0)); };
    for (uint32_t start = 0; start < count; ++start) {
        if (!classed_[start]) continue;
        std::vector<Frame> stack;
        stack.push_back({start, child_slots(start)});
        carries[start] = own(start);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.slots.size()) {
                state[frame.node] = 2;
                const uint32_t done = frame.node;
                stack.pop_back();
                if (!stack.empty()) carries[stack.back().node] |= carries[done];
                continue;
            }
            const uint32_t child = frame.slots[frame.next++].second;
            if (classed_[child] || invisible(usd_.visibility[child]) || usd_.space_boundary[child]) continue;
            if (state[child] != 0) {
                carries[frame.node] |= state[child] == 2 ? carries[child] : own(child);
                continue;
            }
            state[child] = 1;
            carries[child] = own(child);
            stack.push_back({child, child_slots(child)});
        }
        if (carries[start]) elements_with_geometry_.emplace_back(start + 1);
        if (carries[start] & 1) has_mesh_[start] = true;
    }
}

std::vector<std::pair<std::string_view, uint32_t>> IfcxModel::child_slots(uint32_t node) const {
    const auto& nodes = nodes_.nodes();
    std::vector<std::pair<std::string_view, uint32_t>> out;
    std::unordered_set<std::string_view> taken;
    auto add_slots = [&](const ComposedNode& from) {
        for (const auto& [slot, path] : from.child_slots)
            if (taken.insert(slot).second)
                if (auto index = nodes_.index_of(path)) out.emplace_back(slot, *index);
    };
    add_slots(nodes[node]);
    for (uint32_t source : nodes_.sources_of(nodes[node])) add_slots(nodes[source]);
    return out;
}

void IfcxModel::for_each_part(uint32_t element, const Transform& world,
                              const std::function<void(uint32_t, const Transform&, bool)>& visit) const {
    struct Frame {
        uint32_t node;
        Transform world;
        bool transform_ok;
        std::vector<std::pair<std::string_view, uint32_t>> slots;
        std::size_t next = 0;
    };
    auto enter = [&](uint32_t node, const Transform& parent, bool parent_ok) {
        Transform own = parent;
        bool ok = parent_ok;
        if (const JsonValue* op = usd_.transform[node]) {
            auto local = read_transform(*op);
            ok &= local.has_value();
            if (local) own = multiply(parent, *local);
        }
        visit(node, own, ok);
        return Frame{node, own, ok, child_slots(node)};
    };
    // A part reached along several paths is visited along each; the budget bounds what shared
    // sub-structure could multiply, and a node already on the branch closes a cycle.
    std::size_t budget = 8 * nodes_.nodes().size() + 1024;
    std::vector<Frame> branch;
    branch.push_back(enter(element, world, true));
    std::unordered_set<uint32_t> on_branch{element};
    while (!branch.empty()) {
        Frame& frame = branch.back();
        if (frame.next == frame.slots.size()) {
            on_branch.erase(frame.node);
            branch.pop_back();
            continue;
        }
        const uint32_t child = frame.slots[frame.next++].second;
        if (classed_[child] || invisible(usd_.visibility[child]) || usd_.space_boundary[child] || on_branch.count(child) ||
            budget == 0)
            continue;
        --budget;
        Frame next = enter(child, frame.world, frame.transform_ok);
        on_branch.insert(child);
        branch.push_back(std::move(next));
    }
}

std::vector<EntityId> IfcxModel::elements_with_geometry() const { return elements_with_geometry_; }

std::vector<SourceGeometry> IfcxModel::element_geometry(EntityId element) const {
    std::vector<SourceGeometry> out;
    if (element.value == 0 || element.value > classed_.size() || !classed_[element.value - 1]) return out;
    const uint32_t index = element.value - 1;
    const auto& nodes = nodes_.nodes();

    // The element's place: the transforms of the nodes above it, outermost first.
    std::vector<uint32_t> above;
    std::unordered_set<uint32_t> seen{index};
    for (const ComposedNode* n = &nodes[index]; n->parent;) {
        auto parent = nodes_.index_of(*n->parent);
        if (!parent || !seen.insert(*parent).second) break;
        above.push_back(*parent);
        n = &nodes[*parent];
    }
    Transform world = kIdentity;
    bool world_ok = true;
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        if (const JsonValue* op = usd_.transform[*it]) {
            auto local = read_transform(*op);
            world_ok &= local.has_value();
            if (local) world = multiply(world, *local);
        }

    for_each_part(index, world, [&](uint32_t part, const Transform& transform, bool transform_ok) {
        auto add = [&](const JsonValue* value, void (*read)(const JsonValue&, SourceGeometry&)) {
            if (!value) return;
            SourceGeometry& g = out.emplace_back();
            g.node = EntityId(part + 1);
            g.transform = transform;
            read(*value, g);
            if (!(transform_ok && world_ok)) g.problem = "usd::xformop is not 4 rows of 4 numbers";
        };
        add(usd_.mesh[part], read_mesh);
        add(usd_.curves[part], read_curves);
    });
    return out;
}

}  // namespace ostrel_parser::ifcx
