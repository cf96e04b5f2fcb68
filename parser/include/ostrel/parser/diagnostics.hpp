#pragma once
// What the lazy reader passes over, found on demand: records that do not decode, instance
// numbers used twice, references to records that do not exist, records the scan skipped, and
// whether the text ends properly. Finding them decodes every record once (without caching).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/model/traits.hpp"

namespace ostrel_parser {

struct MalformedRecord {
    ostrel_model::EntityId id;
    uint64_t line = 0;  // 1-based; 0 when the model has no text (IFCX)
    std::string reason;
};

// An instance number given to several records: the last one is kept, the others are dropped.
struct DuplicateRecord {
    ostrel_model::EntityId id;
    uint64_t kept_line = 0;
    std::vector<uint64_t> dropped_lines;
};

struct DanglingReference {
    ostrel_model::EntityId from;
    ostrel_model::EntityId to;
};

struct SkippedRecord {
    std::string number;  // the instance number as written
    uint64_t line = 0;
    std::string reason;
};

struct FileDiagnostics {
    uint64_t records = 0;  // distinct instance numbers indexed
    bool complete = true;  // END-ISO-10303-21; after the last record and no record cut short
    std::vector<MalformedRecord> malformed;
    std::vector<DuplicateRecord> duplicates;
    uint64_t dangling_count = 0;
    std::vector<DanglingReference> dangling_examples;  // the first few, in id order
    std::vector<SkippedRecord> skipped;

    bool ok() const {
        return complete && malformed.empty() && duplicates.empty() && dangling_count == 0 && skipped.empty();
    }
};

inline constexpr std::size_t kDanglingExamples = 10;

FileDiagnostics diagnose(const ostrel_model::IfcModel& model);

// Why an indexed record does not decode (the tokenizer's message); absent when it decodes or
// is not indexed, and for models without record text.
std::optional<std::string> malformed_reason(const ostrel_model::EntityResolver& resolver, ostrel_model::EntityId id);

}  // namespace ostrel_parser
