#pragma once
// The STEP model's entity resolver: holds the text, decodes records on demand and caches them.

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ostrel/model/traits.hpp"
#include "ostrel/parser/scanner.hpp"
#include "ostrel/parser/shared_text.hpp"

namespace ostrel_parser {

class ResolverImpl final : public ostrel_model::EntityResolver {
public:
    ResolverImpl(SharedText content, EntityIndex index, TypeIndex type_index, ScanSummary summary = {});

    ostrel_model::SharedEntity get(ostrel_model::EntityId id) const override;
    std::vector<ostrel_model::SharedEntity> entities_by_type(const ostrel_model::IfcType& type) const override;
    uint64_t count_by_type(const ostrel_model::IfcType& type) const override;
    std::vector<ostrel_model::EntityId> all_ids() const override;
    uint64_t entity_count() const override { return index_.size(); }
    std::optional<std::string_view> raw_bytes(ostrel_model::EntityId id) const override;
    std::vector<ostrel_model::IfcType> entity_types() const override { return type_index_.types; }
    std::vector<ostrel_model::EntityId> ids_by_type(const ostrel_model::IfcType& type) const override {
        return ids_of_type(type);
    }

    // For bulk readers (model builders, geometry, by-type lists, iteration): the cached entity
    // when there is one, else a fresh decode that is not cached, so that reading many records
    // does not keep them all decoded.
    ostrel_model::SharedEntity peek(ostrel_model::EntityId id) const override;
    // Ids of the records of a type, in file order.
    const std::vector<ostrel_model::EntityId>& ids_of_type(const ostrel_model::IfcType& type) const;
    // The type of an indexed record as its type name reads, without decoding it.
    const ostrel_model::IfcType* indexed_type(ostrel_model::EntityId id) const;
    // A record's text with the type its name was indexed under, found in one lookup.
    struct IndexedRecord {
        std::string_view text;
        const ostrel_model::IfcType* type;
        uint32_t type_slot;
    };
    std::optional<IndexedRecord> indexed_record(ostrel_model::EntityId id) const;
    // The indexed types by slot (an IndexedRecord's type_slot).
    const std::vector<ostrel_model::IfcType>& indexed_types() const noexcept { return type_index_.types; }

    // The text, its index and how its scan ended, for the file's diagnostics.
    std::string_view content() const noexcept { return content_.view; }
    const EntityIndex& index() const noexcept { return index_; }
    const ScanSummary& scan_summary() const noexcept { return summary_; }

private:
    ostrel_model::SharedEntity cached(ostrel_model::EntityId id) const;
    ostrel_model::SharedEntity decode(ostrel_model::EntityId id) const;

    SharedText content_;
    EntityIndex index_;
    TypeIndex type_index_;
    ScanSummary summary_;
    // Entities handed out by get, in two generations: when the recent one is full the older one
    // is let go, so the cache holds at most two generations however many records are asked for,
    // and what is asked for again soon is still served from it.
    static constexpr std::size_t kCacheGeneration = std::size_t{1} << 16;
    mutable std::shared_mutex cache_lock_;
    mutable std::unordered_map<uint32_t, ostrel_model::SharedEntity> recent_;
    mutable std::unordered_map<uint32_t, ostrel_model::SharedEntity> older_;
};

}  // namespace ostrel_parser
