#pragma once
// Folds the layered entries of an IFCX document into one node per path, with inherited
// attributes.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ostrel/parser/ifcx/document.hpp"

namespace ostrel_parser::ifcx {

struct ComposedNode {
    std::string path;
    std::vector<std::string> children;      // first-met order, no repeats
    std::optional<std::string> parent;
    OrderedMap<JsonValue> attributes;       // own first (entry order), then inherited

    const JsonValue* attribute(std::string_view name) const {
        for (const auto& [key, value] : attributes)
            if (key == name) return &value;
        return nullptr;
    }
};

// Composed nodes in the order their paths first appear in the document.
class NodeTable {
public:
    ComposedNode& get_or_insert(const std::string& path);
    const ComposedNode* find(const std::string& path) const;
    ComposedNode* find(const std::string& path);
    const std::vector<ComposedNode>& nodes() const { return nodes_; }
    std::vector<ComposedNode>& nodes() { return nodes_; }

private:
    std::vector<ComposedNode> nodes_;
    std::unordered_map<std::string, std::size_t> index_;
};

// The entries' attribute values are moved into the nodes.
NodeTable compose(std::vector<IfcxNode>& data);

}  // namespace ostrel_parser::ifcx
