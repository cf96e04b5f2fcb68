#pragma once
// One byte-level pass over the DATA section that finds every record without decoding it, and
// the few header records read by plain text search.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/model/ifc_type.hpp"
#include "ostrel/model/types.hpp"

namespace ostrel_parser {

struct ScannedRecord {
    std::string_view type_name;  // as written, [A-Za-z0-9_]+
    uint32_t id = 0;
    uint64_t start = 0;  // offset of '#'
    uint64_t end = 0;    // offset just past ';'
};

// A record passed over because its instance number does not fit 32 bits.
struct OversizedRecord {
    std::string_view number;  // the digits as written
    uint64_t start = 0;
    uint64_t end = 0;
};

class EntityScanner {
public:
    // Scanning starts just past the first "DATA;", or at 0 when there is none.
    explicit EntityScanner(std::string_view content);
    std::optional<ScannedRecord> next_entity();

    // What the scan passed over so far, for the file's diagnostics.
    const std::vector<OversizedRecord>& oversized() const noexcept { return oversized_; }
    // Whether the scan ended inside a record or comment that the text cuts short.
    bool ended_inside_record() const noexcept { return ended_inside_record_; }

private:
    std::string_view content_;
    uint64_t position_ = 0;
    uint64_t after_comment_ = UINT64_MAX;  // just past the last comment passed over
    std::vector<OversizedRecord> oversized_;
    bool ended_inside_record_ = false;
};

// Where each record lies, by instance number. Dense (offset-based) when the ids are compact,
// otherwise a sorted table, found through a bitmap of the ids present when the ids are spread
// moderately (one bit per possible id) and through a block directory when they are far apart;
// either way a later record with the same number replaces the earlier.
class EntityIndex {
public:
    struct Span {
        uint64_t start = 0;
        uint32_t length = 0;  // 0 = no record
        uint32_t type_slot = 0;
    };

    std::optional<std::pair<uint64_t, uint64_t>> find(uint32_t id) const;
    // Slot of the record's type in the type table of the index build, if the id is indexed.
    std::optional<uint32_t> type_slot(uint32_t id) const;
    // Where the record lies and its type slot; nullptr when the id is not indexed.
    const Span* span(uint32_t id) const { return lookup(id); }
    std::vector<ostrel_model::EntityId> ids() const;  // ascending
    std::size_t size() const noexcept { return count_; }

    // Builds from records in file order.
    struct Entry {
        Span span;
        uint32_t id;
    };
    static EntityIndex from_entries(std::vector<Entry>&& entries);

private:
    static constexpr int kBlockShift = 12;
    const Span* lookup(uint32_t id) const;
    bool dense_ = true;
    uint32_t base_ = 0;
    std::vector<Span> dense_spans_;
    std::vector<Entry> sparse_;  // sorted by id, one entry per id
    std::vector<uint32_t> directory_;  // first sparse_ position of each block of ids from base_
    // Bit (id - base_) is set when the id is present; rank_[w] counts the bits before word w, so a
    // present id's position in sparse_ is a count, not a search.
    std::vector<uint64_t> present_;
    std::vector<uint32_t> rank_;
    std::size_t count_ = 0;
};

// The by-type index: canonical types and, per type, the ids of its records in file order
// (a duplicated instance number is listed once per record).
struct TypeIndex {
    std::vector<ostrel_model::IfcType> types;        // slot -> type, distinct
    std::vector<std::vector<ostrel_model::EntityId>> ids;  // slot -> ids in file order
    std::optional<uint32_t> slot_of(const ostrel_model::IfcType& type) const;
};

// How the scan of the DATA section ended, for telling whether a file is complete.
struct ScanSummary {
    bool cut_short = false;        // the text ended inside a record or comment
    uint64_t last_record_end = 0;  // just past the last record found
};

struct IndexedContent {
    EntityIndex entities;
    TypeIndex types;
    ScanSummary summary;
};

// Whether STEP text ends properly: END-ISO-10303-21; after its last record, and no record cut
// short.
bool step_text_complete(std::string_view content, const ScanSummary& summary);

// Scans once and builds both indexes.
IndexedContent build_indexes(std::string_view content);
EntityIndex build_index(std::string_view content);

struct HeaderInfo {
    std::string schema_version;
    std::optional<std::string> file_name;
    std::optional<std::string> timestamp;
    std::optional<std::string> author;
    std::optional<std::string> organization;
    std::optional<std::string> preprocessor_version;
    std::optional<std::string> originating_system;
};

HeaderInfo parse_header(std::string_view content);
std::optional<std::pair<std::string, std::string_view>> parse_header_string(std::string_view text);
std::optional<std::pair<std::vector<std::string>, std::string_view>> parse_header_list(std::string_view text);

}  // namespace ostrel_parser
