#pragma once
// The STEP model's spatial structure: project tree, storeys, containment and search.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ostrel/model/traits.hpp"

namespace ostrel_parser {

class ResolverImpl;

class SpatialQueryImpl final : public ostrel_model::SpatialQuery {
public:
    SpatialQueryImpl() = default;  // empty: no tree, no storeys
    static std::unique_ptr<SpatialQueryImpl> build(std::shared_ptr<const ResolverImpl> resolver);

    const ostrel_model::SpatialNode* spatial_tree() const override { return tree_ ? &*tree_ : nullptr; }
    std::vector<ostrel_model::StoreyInfo> storeys() const override { return storeys_; }
    std::vector<ostrel_model::EntityId> elements_in_storey(ostrel_model::EntityId storey_id) const override;
    std::optional<ostrel_model::EntityId> containing_storey(ostrel_model::EntityId element_id) const override;
    std::vector<ostrel_model::EntityId> search(std::string_view query) const override;
    std::vector<ostrel_model::EntityId> elements_by_type(const ostrel_model::IfcType& type) const override;

private:
    struct SearchIndex {
        std::unordered_map<ostrel_model::IfcType, std::vector<ostrel_model::EntityId>, ostrel_model::IfcTypeHash> by_type;
        std::unordered_map<std::string, std::vector<ostrel_model::EntityId>> by_name;  // lower-case name
    };
    // The type and name indexes cover every entity; they are built on first use so that opening
    // a model does not decode every record.
    const SearchIndex& search_index() const;

    std::vector<ostrel_model::StoreyInfo> storeys_;
    std::optional<ostrel_model::SpatialNode> tree_;
    std::unordered_map<ostrel_model::EntityId, ostrel_model::EntityId, ostrel_model::EntityIdHash> element_storey_;
    std::shared_ptr<const ResolverImpl> resolver_;
    mutable std::once_flag search_once_;
    mutable std::unique_ptr<SearchIndex> search_index_;
};

}  // namespace ostrel_parser
