#include "ostrel/parser/ifcx/composition.hpp"

#include <unordered_set>

namespace ostrel_parser::ifcx {

ComposedNode& NodeTable::get_or_insert(const std::string& path) {
    auto [it, inserted] = index_.emplace(path, nodes_.size());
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

namespace {

// Where each attribute of a node with many stands (by node path), so that setting one stays
// constant time; nodes with few are searched directly.
using AttributePositions = std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>>;
constexpr std::size_t kLinearAttributeSearch = 16;

void set_attribute(ComposedNode& node, std::string name, JsonValue&& value, AttributePositions& positions) {
    auto& attributes = node.attributes;
    if (attributes.size() < kLinearAttributeSearch) {
        for (auto& [key, existing] : attributes)
            if (key == name) {
                existing = std::move(value);
                return;
            }
    } else {
        auto& index = positions[node.path];
        if (index.empty())
            for (std::size_t i = 0; i < attributes.size(); ++i) index.emplace(attributes[i].first, i);
        auto [it, inserted] = index.emplace(name, attributes.size());
        if (!inserted) {
            attributes[it->second].second = std::move(value);
            return;
        }
    }
    attributes.emplace_back(std::move(name), std::move(value));
}

using InheritanceTable = std::unordered_map<std::string, std::vector<std::string>>;

// Completes the inheritance of `start` and, first, of every path it inherits from. A work list
// stands in for recursion so that long chains cannot exhaust the stack; a path met again on the
// current walk closes a cycle and is not entered.
void resolve_inheritance(const std::string& start, NodeTable& table, const InheritanceTable& inherits,
                         std::unordered_set<std::string>& resolved) {
    if (resolved.count(start)) return;
    std::unordered_set<std::string> visiting{start};
    struct Step {
        std::string path;
        std::size_t next = 0;
    };
    std::vector<Step> work{{start, 0}};
    while (!work.empty()) {
        Step& step = work.back();
        auto list = inherits.find(step.path);
        if (list != inherits.end() && step.next < list->second.size()) {
            const std::string& from = list->second[step.next++];
            if (!resolved.count(from) && !visiting.count(from)) {
                visiting.insert(from);
                work.push_back({from, 0});
            }
            continue;
        }
        if (list != inherits.end())
            if (ComposedNode* node = table.find(step.path)) {
                std::unordered_set<std::string> present;
                for (const auto& [key, value] : node->attributes) present.insert(key);
                OrderedMap<JsonValue> added;
                for (const std::string& from : list->second) {
                    const ComposedNode* parent = table.find(from);
                    if (!parent || parent == node) continue;
                    for (const auto& [key, value] : parent->attributes)
                        if (present.insert(key).second) added.emplace_back(key, value);
                }
                for (auto& entry : added) node->attributes.push_back(std::move(entry));
            }
        visiting.erase(step.path);
        resolved.insert(step.path);
        work.pop_back();
    }
}

}  // namespace

NodeTable compose(std::vector<IfcxNode>& data) {
    NodeTable table;
    std::unordered_map<std::string, std::string> parent_of;
    std::unordered_map<std::string, std::unordered_set<std::string>> child_sets;
    AttributePositions attribute_positions;
    for (IfcxNode& entry : data) {
        ComposedNode& node = table.get_or_insert(entry.path);
        for (auto& [name, value] : entry.attributes)
            set_attribute(node, std::move(name), std::move(value), attribute_positions);
        for (const auto& [slot, target] : entry.children) {
            if (!target) continue;
            if (child_sets[entry.path].insert(*target).second) node.children.push_back(*target);
            parent_of[*target] = entry.path;
        }
    }
    InheritanceTable inherits;
    for (const IfcxNode& entry : data)
        for (const auto& [slot, target] : entry.inherits)
            if (target) inherits[entry.path].push_back(*target);

    std::unordered_set<std::string> resolved;
    std::vector<std::string> paths;
    paths.reserve(table.nodes().size());
    for (const ComposedNode& n : table.nodes()) paths.push_back(n.path);
    for (const std::string& p : paths) resolve_inheritance(p, table, inherits, resolved);

    for (const auto& [child, parent] : parent_of)
        if (ComposedNode* node = table.find(child)) node->parent = parent;
    return table;
}

}  // namespace ostrel_parser::ifcx
