#pragma once
// What a geometry request could not mesh, and why. One sink per request; every skipped item,
// fallback, budget stop and degenerate case adds one entry. Reasons are short, fixed texts (or
// the item's error message), so that callers may count and compare them.

#include <string>
#include <vector>

#include "ostrel/model/types.hpp"

namespace ostrel_geometry {

namespace reason {
inline constexpr const char* kUnsupportedItem = "unsupported item type";
inline constexpr const char* kItemNotFound = "item not found";
inline constexpr const char* kEmptyItem = "no geometry";
inline constexpr const char* kNonFinite = "non-finite coordinates";
inline constexpr const char* kBudget = "triangle budget exceeded";
inline constexpr const char* kMappingNotFound = "mapped representation not found";
inline constexpr const char* kMappingCycle = "mapping cycle";
// The product has no body but its bounding box, which is meshed in its place.
inline constexpr const char* kBoxOnly = "bounding box only";
// Boolean results and openings: the element keeps the uncut solid.
inline constexpr const char* kOperandNotClosed = "boolean operand not closed: uncut solid kept";
inline constexpr const char* kBooleanFailed = "boolean operation failed: uncut solid kept";
inline constexpr const char* kBooleanCycle = "boolean cycle";
inline constexpr const char* kBooleanTooLarge = "boolean tree too large";
inline constexpr const char* kUnboundedHalfSpace = "half-space without a bounded operand";
inline constexpr const char* kOpeningNotClosed = "opening not closed: not cut";
inline constexpr const char* kItemNotClosed = "item not closed: openings not cut";
inline constexpr const char* kOpeningFailed = "opening subtraction failed: uncut item kept";
}  // namespace reason

struct Diagnostic {
    ostrel_model::EntityId product;  // the product being meshed (0 when none)
    ostrel_model::EntityId item;     // the representation item concerned (0 for the whole product)
    std::string item_type;           // its IFC type name as written in the schema, e.g. IfcBooleanResult
    std::string reason;
};

class DiagnosticSink {
public:
    void set_product(ostrel_model::EntityId product) { product_ = product; }
    ostrel_model::EntityId product() const { return product_; }
    void add(ostrel_model::EntityId item, std::string item_type, std::string reason) {
        entries_.push_back({product_, item, std::move(item_type), std::move(reason)});
    }
    // Entries recorded elsewhere (for a shared mapped representation), attributed to the current
    // product.
    void replay(const std::vector<Diagnostic>& entries) {
        for (const Diagnostic& d : entries) entries_.push_back({product_, d.item, d.item_type, d.reason});
    }
    const std::vector<Diagnostic>& entries() const { return entries_; }
    std::vector<Diagnostic> take() { return std::move(entries_); }
    std::size_t size() const { return entries_.size(); }
    void truncate(std::size_t size) {
        if (size < entries_.size()) entries_.resize(size);
    }

private:
    ostrel_model::EntityId product_;
    std::vector<Diagnostic> entries_;
};

}  // namespace ostrel_geometry
