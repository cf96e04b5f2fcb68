#include "ostrel/parser/ifcx/composition.hpp"

namespace ostrel_parser::ifcx {

ComposedNode& NodeTable::get_or_insert(const std::string& path) {
    auto [it, inserted] = index_.emplace(path, static_cast<uint32_t>(nodes_.size()));
    if (inserted) {
        nodes_.emplace_back();
        nodes_.back().path = path;
    }
    return nodes_[it->second];
}

const ComposedNode* NodeTable::find(const std::string& path) const {
    auto it = index_.find(path);
    return it == index_.end() ? nullptr : &nodes_[it->second];
}

ComposedNode* NodeTable::find(const std::string& path) {
    auto it = index_.find(path);
    return it == index_.end() ? nullptr : &nodes_[it->second];
}

std::optional<uint32_t> NodeTable::index_of(const std::string& path) const {
    auto it = index_.find(path);
    return it == index_.end() ? std::nullopt : std::optional<uint32_t>(it->second);
}

std::vector<uint32_t> NodeTable::sources_of(const ComposedNode& start) const {
    std::vector<uint32_t> out;
    if (start.inherited.empty()) return out;
    enum : uint8_t { Unseen, OwnListed, Expanded };
    std::unordered_map<uint32_t, uint8_t> state;
    state[static_cast<uint32_t>(&start - nodes_.data())] = Expanded;
    struct Step {
        const ComposedNode* node;
        std::size_t next;
    };
    // Depth-first in precedence order: a source's own attributes, then what it inherits, before
    // the next source. A node met again adds nothing new, unless it is now met with its
    // inherited attributes where it was first met with its own only.
    std::vector<Step> stack{{&start, 0}};
    while (!stack.empty()) {
        Step& step = stack.back();
        if (step.next == step.node->inherited.size()) {
            stack.pop_back();
            continue;
        }
        AttributeSource source = step.node->inherited[step.next++];
        uint8_t& seen = state[source.node];
        if (seen == Unseen) {
            out.push_back(source.node);
            seen = OwnListed;
        }
        if (source.with_inherited && seen == OwnListed) {
            seen = Expanded;
            stack.push_back(Step{&nodes_[source.node], 0});
        }
    }
    return out;
}

const JsonValue* NodeTable::attribute(const ComposedNode& node, std::string_view name) const {
    if (const JsonValue* own = node.own_attribute(name)) return own;
    for (uint32_t source : sources_of(node))
        if (const JsonValue* value = nodes_[source].own_attribute(name)) return value;
    return nullptr;
}

std::vector<const JsonValue*> NodeTable::resolve_everywhere(std::string_view name) const {
    std::vector<const JsonValue*> own(nodes_.size(), nullptr);
    for (std::size_t i = 0; i < nodes_.size(); ++i) own[i] = nodes_[i].own_attribute(name);
    std::vector<const JsonValue*> composed = own;
    // A full source is complete before any node that inherits from it, so one pass suffices.
    for (uint32_t i : resolution_order) {
        if (composed[i]) continue;
        for (AttributeSource source : nodes_[i].inherited)
            if (const JsonValue* v = source.with_inherited ? composed[source.node] : own[source.node]) {
                composed[i] = v;
                break;
            }
    }
    return composed;
}

namespace {

// Where each attribute name sits in a node's own attributes, by node index; built only for
// nodes whose attributes come from more than one entry.
using PositionIndex = std::unordered_map<std::string, std::size_t>;

void merge_attributes(ComposedNode& node, uint32_t index, OrderedMap<JsonValue>& attributes,
                      std::unordered_map<uint32_t, PositionIndex>& all_positions) {
    if (node.own_attributes.empty()) {
        // The reader has already merged repeated keys within one entry.
        node.own_attributes = std::move(attributes);
        return;
    }
    PositionIndex& positions = all_positions[index];
    if (positions.empty())
        for (std::size_t i = 0; i < node.own_attributes.size(); ++i) positions.emplace(node.own_attributes[i].first, i);
    for (auto& [name, value] : attributes) {
        auto [it, inserted] = positions.emplace(name, node.own_attributes.size());
        if (inserted)
            node.own_attributes.emplace_back(std::move(name), std::move(value));
        else
            node.own_attributes[it->second].second = std::move(value);
    }
}

// Completes the inheritance of every node, sources first. A work list stands in for recursion,
// so chains of any length are safe; a node met again while it is still on the walk closes a
// cycle and contributes only its own attributes.
void resolve_inheritance(NodeTable& table, const std::vector<std::vector<uint32_t>>& inherits) {
    auto& nodes = table.nodes();
    enum : uint8_t { Unvisited, Visiting, Resolved };
    std::vector<uint8_t> state(nodes.size(), Unvisited);
    table.resolution_order.reserve(nodes.size());
    struct Step {
        uint32_t node;
        std::size_t next;
    };
    std::vector<Step> work;
    for (uint32_t start = 0; start < nodes.size(); ++start) {
        if (state[start] != Unvisited) continue;
        state[start] = Visiting;
        work.push_back({start, 0});
        while (!work.empty()) {
            Step& step = work.back();
            const std::vector<uint32_t>& from = inherits[step.node];
            if (step.next < from.size()) {
                uint32_t parent = from[step.next++];
                if (state[parent] == Unvisited) {
                    state[parent] = Visiting;
                    work.push_back({parent, 0});
                }
                continue;
            }
            ComposedNode& node = nodes[step.node];
            for (uint32_t parent : from)
                if (parent != step.node) node.inherited.push_back({parent, state[parent] == Resolved});
            state[step.node] = Resolved;
            table.resolution_order.push_back(step.node);
            work.pop_back();
        }
    }
}

}  // namespace

NodeTable compose(std::vector<IfcxNode*>& entries) {
    NodeTable table;
    std::unordered_map<std::string, std::string> parent_of;
    std::unordered_map<uint32_t, std::unordered_set<std::string>> child_sets;
    std::unordered_map<uint32_t, PositionIndex> slot_positions;
    std::unordered_map<uint32_t, PositionIndex> positions;
    for (IfcxNode* entry : entries) {
        ComposedNode& node = table.get_or_insert(entry->path);
        uint32_t index = *table.index_of(entry->path);
        if (!entry->attributes.empty()) merge_attributes(node, index, entry->attributes, positions);
        for (const auto& [slot, target] : entry->children) {
            if (!target) continue;
            if (child_sets[index].insert(*target).second) node.children.push_back(*target);
            auto [slot_at, new_slot] = slot_positions[index].emplace(slot, node.child_slots.size());
            if (new_slot) node.child_slots.emplace_back(slot, *target);
            else node.child_slots[slot_at->second].second = *target;
            parent_of[*target] = entry->path;
        }
    }

    // Sources that name a path without entries contribute nothing and are dropped here.
    std::vector<std::vector<uint32_t>> inherits(table.nodes().size());
    for (const IfcxNode* entry : entries) {
        std::vector<uint32_t>& list = inherits[*table.index_of(entry->path)];
        for (const auto& [slot, target] : entry->inherits)
            if (target)
                if (auto parent = table.index_of(*target)) list.push_back(*parent);
    }
    resolve_inheritance(table, inherits);

    for (auto& [child, parent] : parent_of)
        if (ComposedNode* node = table.find(child)) node->parent = std::move(parent);
    return table;
}

NodeTable compose(std::vector<IfcxNode>& data) {
    std::vector<IfcxNode*> entries;
    entries.reserve(data.size());
    for (IfcxNode& entry : data) entries.push_back(&entry);
    return compose(entries);
}

}  // namespace ostrel_parser::ifcx
