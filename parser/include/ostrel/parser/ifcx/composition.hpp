#pragma once
// Folds the layered entries of IFCX documents into one node per path, with inherited
// attributes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ostrel/parser/ifcx/document.hpp"

namespace ostrel_parser::ifcx {

// Where a node's inherited attributes come from: another node's attributes, either all of them
// (its own and what it inherits in turn) or, for a node that was still being completed when a
// cycle led back to it, only its own.
struct AttributeSource {
    uint32_t node;  // index in the node table
    bool with_inherited;
};

struct ComposedNode {
    std::string path;
    std::vector<std::string> children;  // first-met order, no repeats
    // Slot name -> child path, in first-met order; a later entry's path for a slot wins.
    OrderedMap<std::string> child_slots;
    std::optional<std::string> parent;
    OrderedMap<JsonValue> own_attributes;  // merged entries; a later entry's value wins
    // In precedence order: the first source that carries a name supplies its value. Inherited
    // attributes are reached through these links rather than copied, so a chain of n nodes
    // costs n links, not n^2 attribute copies.
    std::vector<AttributeSource> inherited;

    const JsonValue* own_attribute(std::string_view name) const {
        for (const auto& [key, value] : own_attributes)
            if (key == name) return &value;
        return nullptr;
    }
};

// Composed nodes in the order their paths first appear in the layers.
class NodeTable {
public:
    ComposedNode& get_or_insert(const std::string& path);
    const ComposedNode* find(const std::string& path) const;
    ComposedNode* find(const std::string& path);
    std::optional<uint32_t> index_of(const std::string& path) const;
    const std::vector<ComposedNode>& nodes() const { return nodes_; }
    std::vector<ComposedNode>& nodes() { return nodes_; }

    // The composed value of one attribute of a node: its own, else the first inherited. Time
    // grows with the number of nodes it inherits from; `resolve_everywhere` answers for every
    // node at once in linear time.
    const JsonValue* attribute(const ComposedNode& node, std::string_view name) const;
    // The composed value of `name` for every node, by node index.
    std::vector<const JsonValue*> resolve_everywhere(std::string_view name) const;
    // Calls f(name, value) once per composed attribute of the node: own attributes in entry
    // order, then inherited ones in precedence order.
    template <class F>
    void for_each_attribute(const ComposedNode& node, F&& f) const;

    // Nodes ordered so that every full source of a node comes before it.
    std::vector<uint32_t> resolution_order;

    // The nodes whose own attributes the node inherits, in precedence order, each once.
    std::vector<uint32_t> sources_of(const ComposedNode& node) const;

private:

    std::vector<ComposedNode> nodes_;
    std::unordered_map<std::string, uint32_t> index_;
};

template <class F>
void NodeTable::for_each_attribute(const ComposedNode& node, F&& f) const {
    std::unordered_set<std::string_view> seen;
    for (const auto& [key, value] : node.own_attributes)
        if (seen.insert(key).second) f(key, value);
    for (uint32_t source : sources_of(node))
        for (const auto& [key, value] : nodes_[source].own_attributes)
            if (seen.insert(key).second) f(key, value);
}

// Composes the entries of the documents' "data" lists, taken in document order and the
// documents in the given order, so that a later document overrides an earlier one exactly as a
// later entry overrides an earlier one within a document. Attribute values are moved out.
NodeTable compose(std::vector<IfcxNode*>& entries);
NodeTable compose(std::vector<IfcxNode>& data);

}  // namespace ostrel_parser::ifcx
