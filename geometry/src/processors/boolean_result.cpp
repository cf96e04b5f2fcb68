// IfcBooleanResult and IfcBooleanClippingResult (DIFFERENCE, UNION, INTERSECTION), and
// IfcCsgSolid, whose tree root is one of them or a primitive. The tree is walked on an explicit
// stack (any depth), each distinct node evaluated once (shared sub-trees cost nothing more),
// cycles cut. Operands that are not closed solids are not cut with: the result keeps the uncut
// solid, and the diagnostics say so.

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "../booleans/half_spaces.hpp"
#include "../booleans/solid.hpp"
#include "extrusion.hpp"
#include "ostrel/geometry/type_match.hpp"
#include "processors.hpp"

namespace ostrel_geometry::processors {

using namespace booleans;
using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::SharedEntity;

namespace {

// Distinct nodes of one tree evaluated at most.
constexpr std::size_t kMaxNodes = 100000;

// What an operand became.
struct Operand {
    // A memoized operand is in one of four states: a closed solid, an open mesh, a prism still
    // waiting for the engine, or nothing at all.
    std::optional<Solid> solid;
    std::shared_ptr<const LocalMesh> open;  // not a closed manifold: passed on uncut
    std::shared_ptr<const LocalMesh> base;  // the uncut first solid, kept should the engine fail
    // A right prism not yet handed to the engine (its mesh is `base`): cuts through it along its
    // axis are made on its profile. `source` is what it was read or cut from.
    std::shared_ptr<const Prism> prism = nullptr;
    // Kept so that a later conversion of the prism can name this entity in its note; it is set
    // together with `prism`.
    SharedEntity source = nullptr;
    // `base` does not count here: it is a fallback for a solid that fails, not a value of its own.
    bool present() const { return solid || open || prism; }
};

bool is_csg_solid(const ostrel_model::IfcType& type) { return is_type(type, "IfcCsgSolid"); }

// An IfcCsgSolid counts as a node, so one nested inside a boolean is walked like the rest instead
// of being meshed as a leaf.
bool is_node(const ostrel_model::IfcType& type) {
    return is_type(type, "IfcBooleanResult") || is_type(type, "IfcBooleanClippingResult") || is_csg_solid(type);
}

// Reads the operator from attribute 0 as an enumeration or else as plain text, in any letter case
// and with enclosing dots dropped: ".union." becomes "union" and gives Union. A missing or unknown
// operator gives nullopt, which combine() reports.
std::optional<Operation> operation_of(const DecodedEntity& node) {
    const ostrel_model::AttributeValue* value = node.attribute(0);
    if (!value) return std::nullopt;
    auto text = value->as_enum();
    if (!text) text = value->as_string();
    if (!text) return std::nullopt;
    std::string_view name = *text;
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (equals_ignoring_case(name, "DIFFERENCE")) return Operation::Difference;
    if (equals_ignoring_case(name, "UNION")) return Operation::Union;
    if (equals_ignoring_case(name, "INTERSECTION")) return Operation::Intersection;
    return std::nullopt;
}

// Evaluates one tree for one item. run() walks it children first and fills the memo through leaf()
// and combine(); result() then turns the root's operand into a mesh. Trouble on the way goes to
// the diagnostics, not to the caller.
class Evaluation {
public:
    explicit Evaluation(const ItemContext& context) : context_(context) {}

    // A node is met twice at the top of the stack: first it is marked expanded and its operands
    // are pushed, then, with these in the memo, it is combined. For a difference of a boolean B
    // and a block, the block goes straight into the memo, B is pushed and combined, and only then
    // is the difference made.
    LocalMesh run(const DecodedEntity& root) {
        struct Step {
            SharedEntity node;
            bool expanded = false;
        };
        SharedEntity first = context_.resolver.peek(root.id());
        if (!first) return {};
        std::vector<Step> stack{{first}};
        // Nodes expanded but not yet combined, that is, the ancestors of whatever is on top. A
        // sibling that merely waits on the stack is not in it, so a shared sub-tree is not taken
        // for a cycle.
        std::unordered_set<uint32_t> on_path;
        while (!stack.empty()) {
            const std::size_t top = stack.size() - 1;
            const SharedEntity node = stack[top].node;
            const EntityId id = node->id();
            // The same node can be pushed more than once before it is evaluated, for example as
            // both operands of one parent; the later copies end here.
            if (memo_.count(id)) {
                stack.pop_back();
                continue;
            }
            if (stack[top].expanded) {
                memo_[id] = combine(*node);
                on_path.erase(id.value);
                stack.pop_back();
                continue;
            }
            stack[top].expanded = true;
            on_path.insert(id.value);
            // Only boolean and CSG nodes are counted, not leaves. Going over the limit gives up
            // the whole tree with an empty mesh, not a partly cut one.
            if (++visited_ > kMaxNodes) {
                note(root, reason::kBooleanTooLarge);
                return {};
            }
            for (EntityId child_id : operand_ids(*node)) {
                SharedEntity child = context_.resolver.peek(child_id);
                // The type of an unresolved item is unknown, hence the empty name. With no memo
                // entry, the operand later counts as absent.
                if (!child) {
                    context_.diagnostics.add(child_id, "", reason::kItemNotFound);
                    continue;
                }
                // Half-spaces have no mesh of their own, so they never enter the memo; combine()
                // reads them from the node when it knows the solid that bounds them.
                if (is_half_space(child->ifc_type()) || memo_.count(child_id)) continue;
                // The repeated operand is not pushed, so it has no memo entry when its parent is
                // combined and is treated as absent. This is what ends the walk on a cyclic tree.
                if (on_path.count(child_id.value)) note(*child, reason::kBooleanCycle);
                else if (is_node(child->ifc_type())) stack.push_back({child});
                else memo_[child_id] = leaf(*child);
            }
        }
        return result(root, memo_[root.id()]);
    }

private:
    void note(const DecodedEntity& entity, const char* reason) const {
        context_.diagnostics.add(entity.id(), type_display_name(entity.ifc_type()), reason);
    }

    // A CSG solid has its single operand at attribute 0. A boolean has the operator there and its
    // operands at 1 and 2. Unset references are skipped.
    static std::vector<EntityId> operand_ids(const DecodedEntity& node) {
        std::vector<EntityId> out;
        if (is_csg_solid(node.ifc_type())) {
            if (auto root = node.ref_at(0)) out.push_back(*root);
        } else {
            for (std::size_t index : {1, 2})
                if (auto id = node.ref_at(index)) out.push_back(*id);
        }
        return out;
    }

    // Gives a copy, so the memo entry stays as it was for other parents that share the node. An
    // unset reference or an operand without an entry gives an empty Operand.
    Operand value_of(std::optional<EntityId> id) const {
        if (!id) return {};
        auto found = memo_.find(*id);
        return found == memo_.end() ? Operand{} : found->second;
    }

    Operand leaf(const DecodedEntity& entity) const {
        std::shared_ptr<const LocalMesh> mesh = context_.operand(entity);
        if (!mesh) return {};
        // A right prism is left out of the engine for now: if all its cuts run through along its
        // axis, no solid is ever built from it.
        if (is_type(entity.ifc_type(), "IfcExtrudedAreaSolid"))
            if (auto prism = right_prism(entity, context_))
                return {std::nullopt, nullptr, mesh, std::make_shared<const Prism>(std::move(*prism)),
                        context_.resolver.peek(entity.id())};
        return solid_of(entity, mesh);
    }

    // A mesh the engine refuses becomes an open operand, noted against its own entity. The mesh is
    // then both `open` and `base`, so it is passed on unchanged.
    Operand solid_of(const DecodedEntity& entity, const std::shared_ptr<const LocalMesh>& mesh) const {
        auto solid = Solid::from_mesh(*mesh);
        if (solid) return {std::move(solid.value()), nullptr, mesh};
        note(entity, solid.error() == SolidError::NotClosed ? reason::kOperandNotClosed : reason::kBooleanFailed);
        return {std::nullopt, mesh, mesh};
    }

    // The operand as the engine takes it.
    Operand engine_ready(const Operand& operand) const {
        // The converted solid is not written back to the memo, so a prism shared by several nodes
        // stays available for profile cuts in each of them.
        if (!operand.prism) return operand;
        return solid_of(*operand.source, operand.base);
    }

    // The prism less the cutter, made on their profiles when the cutter goes through it along
    // its axis; nullopt when the engine has to make it.
    std::optional<Operand> prism_cut(const DecodedEntity& node, const Operand& a, const Operand& b) const {
        if (!a.prism || !b.prism) return std::nullopt;
        auto cut = cut_through(*a.prism, *b.prism);
        if (!cut) return std::nullopt;
        // The cutter took the whole profile. This empty Operand is a finished answer, unlike
        // nullopt, which sends the cut to the engine.
        if (cut->profile.regions.empty()) return Operand{};
        // The qualifier is needed: inside the class a plain mesh_of would find the member below,
        // which takes an Operand.
        auto mesh = booleans::mesh_of(*cut);
        if (!mesh) return std::nullopt;
        // The result is a prism again, with this node as its source, so a chain of differences,
        // such as many openings in one wall, can stay on profiles throughout.
        return Operand{std::nullopt, nullptr, std::make_shared<const LocalMesh>(std::move(mesh.value())),
                       std::make_shared<const Prism>(std::move(*cut)), context_.resolver.peek(node.id())};
    }

    // The operand's mesh as it stands: evaluated, or the uncut solid when the engine fails.
    static std::shared_ptr<const LocalMesh> mesh_of(const Operand& operand) {
        if (operand.open) return operand.open;
        if (operand.prism) return operand.base;
        if (operand.solid)
            if (auto mesh = operand.solid->mesh()) return std::make_shared<const LocalMesh>(std::move(mesh.value()));
        return operand.base;
    }

    // Runs only after the node's operands have been dealt with. Half-spaces are sorted out first,
    // because they have no memo entry and would otherwise look like absent operands.
    Operand combine(const DecodedEntity& node) const {
        if (is_csg_solid(node.ifc_type())) {
            if (!node.ref_at(0)) note(node, "Missing TreeRootExpression");
            return value_of(node.ref_at(0));
        }
        const auto operation = operation_of(node);
        SharedEntity first = node.ref_at(1) ? context_.resolver.peek(*node.ref_at(1)) : nullptr;
        SharedEntity second = node.ref_at(2) ? context_.resolver.peek(*node.ref_at(2)) : nullptr;
        const bool first_half = first && is_half_space(first->ifc_type());
        const bool second_half = second && is_half_space(second->ifc_type());
        if (first_half && second_half) {
            note(node, reason::kUnboundedHalfSpace);
            return {};
        }
        if (first_half) return half_space_first(node, *first, value_of(node.ref_at(2)), operation);
        Operand a = value_of(node.ref_at(1));
        if (!operation) {
            context_.diagnostics.add(node.id(), type_display_name(node.ifc_type()), "Missing Operator");
            return a;
        }
        if (second_half) return half_space_second(node, engine_ready(a), *second, *operation);
        Operand b = value_of(node.ref_at(2));
        // Without a first operand a union is just the second one, while a difference or
        // intersection has nothing to cut and stays empty.
        if (!a.present()) return *operation == Operation::Union ? b : a;
        if (!b.present()) return a;
        // Must come before engine_ready(), which drops the prisms this shortcut works on.
        if (*operation == Operation::Difference)
            if (auto cut = prism_cut(node, a, b)) return std::move(*cut);
        a = engine_ready(a);
        b = engine_ready(b);
        // `base` passes from the first operand to the result, so after several cuts it is still
        // the mesh the chain's solid was first made from.
        if (a.solid && b.solid) return {a.solid->combined(*b.solid, *operation), nullptr, a.base};
        // An open operand (already reported) cuts nothing; a union keeps both.
        if (*operation != Operation::Union) return a;
        // The triangles are only put side by side, not joined, so the result is itself open and
        // later operations will not cut it.
        auto merged = std::make_shared<LocalMesh>();
        for (const Operand* part : {&a, &b})
            if (auto mesh = mesh_of(*part)) merged->append(*mesh);
        return {std::nullopt, merged, merged};
    }

    // An open or empty first operand comes back as it is, and a half-space that cannot be read or
    // built leaves the solid uncut.
    Operand half_space_second(const DecodedEntity& node, const Operand& a, const DecodedEntity& entity, Operation operation) const {
        if (!a.solid) return a;
        auto half_space = read_half_space(entity, context_);
        if (!half_space) {
            context_.diagnostics.add(entity.id(), type_display_name(entity.ifc_type()), half_space.error().message);
            return a;
        }
        const HalfSpace& h = half_space.value();
        if (!h.boundary && operation != Operation::Union) {
            // A plane cut: what lies outside the half-space, or inside it.
            const double sign = operation == Operation::Difference ? -1.0 : 1.0;
            // Negating both normal and offset keeps the plane and swaps its sides: (0,0,1) with 3
            // becomes (0,0,-1) with -3.
            return {a.solid->trimmed(h.normal * sign, h.offset * sign), nullptr, a.base};
        }
        // With a boundary, or for a union, a single plane is not enough: the half-space becomes a
        // finite solid sized by the other operand's bounds.
        auto solid = half_space_solid(h, a.solid->bounds());
        if (!solid) {
            note(node, reason::kBooleanFailed);
            return a;
        }
        return {a.solid->combined(solid.value(), operation), nullptr, a.base};
    }

    // A half-space as the first operand is bounded by the second.
    Operand half_space_first(const DecodedEntity& node, const DecodedEntity& entity, const Operand& operand,
                             std::optional<Operation> operation) const {
        // There is no uncut first solid to fall back on here, so each failure gives an empty
        // operand, a missing operator included.
        const Operand b = engine_ready(operand);
        if (!operation || !b.solid) {
            note(node, reason::kUnboundedHalfSpace);
            return {};
        }
        auto half_space = read_half_space(entity, context_);
        if (!half_space) {
            context_.diagnostics.add(entity.id(), type_display_name(entity.ifc_type()), half_space.error().message);
            return {};
        }
        auto solid = half_space_solid(half_space.value(), b.solid->bounds());
        if (!solid) {
            note(node, reason::kBooleanFailed);
            return {};
        }
        // The half-space stays on the left, since a difference depends on the order. The fallback
        // mesh is the second operand's.
        return {solid.value().combined(*b.solid, *operation), nullptr, b.base};
    }

    // Open meshes and unconverted prisms are returned as they stand. Only a solid is meshed by the
    // engine, and if that fails the uncut base takes its place with a note.
    LocalMesh result(const DecodedEntity& root, const Operand& value) const {
        if (value.open) return *value.open;
        if (value.prism) return *value.base;
        if (!value.solid) return {};
        auto mesh = value.solid->mesh();
        if (mesh) return std::move(mesh.value());
        note(root, reason::kBooleanFailed);
        return value.base ? *value.base : LocalMesh{};
    }

    const ItemContext& context_;
    // Empty operands are stored too, so a leaf that gave no mesh is not tried again for another
    // parent.
    std::unordered_map<EntityId, Operand, ostrel_model::EntityIdHash> memo_;
    std::size_t visited_ = 0;
};

class BooleanResult final : public GeometryProcessor {
public:
    std::vector<std::string_view> type_names() const override {
        return {"IfcBooleanResult", "IfcBooleanClippingResult", "IfcCsgSolid"};
    }

    // Only an unusable CSG root gives an error here; trouble inside a boolean tree shows up as
    // notes and perhaps an empty mesh.
    Result<LocalMesh> process(const DecodedEntity& entity, const ItemContext& context) const override {
        // A CSG solid whose root is a primitive is that primitive: no engine round trip.
        if (is_csg_solid(entity.ifc_type())) {
            SharedEntity root = entity.ref_at(0) ? context.resolver.peek(*entity.ref_at(0)) : nullptr;
            if (!root) return make_err(Error::missing("Missing TreeRootExpression", 0));
            if (!is_node(root->ifc_type())) {
                auto mesh = context.operand(*root);
                if (!mesh) return make_err(Error::invalid_parameter("Unusable TreeRootExpression"));
                return LocalMesh(*mesh);
            }
        }
        return Evaluation(context).run(entity);
    }
};

}  // namespace

std::shared_ptr<const GeometryProcessor> make_boolean_result() { return std::make_shared<BooleanResult>(); }

}  // namespace ostrel_geometry::processors
