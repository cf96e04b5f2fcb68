/*
 * Checks a loaded model and reports what is wrong with its records. diagnose() picks the route: a
 * model backed by record text is scanned a second time and compared with its index, then each
 * indexed record is decoded once; other models are judged by the entities their resolver can
 * build. Both routes share the reference walk that finds dangling targets. Byte offsets are
 * gathered first and turned into line numbers in a single pass at the end.
 */
#include "ostrel/parser/diagnostics.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "ostrel/parser/resolver.hpp"
#include "ostrel/parser/scanner.hpp"
#include "ostrel/parser/tokenizer.hpp"

namespace ostrel_parser {

using ostrel_model::AttributeList;
using ostrel_model::EntityId;
using ostrel_model::ValueKind;

namespace {

// Calls f with every reference in the attributes, nested lists and typed values included, in
// the order they are written.
template <class F>
void for_each_reference(const AttributeList& attributes, F&& f) {
    // An explicit stack of list and next position replaces recursion, so deeply nested values
    // cannot exhaust the call stack.
    std::vector<std::pair<const AttributeList*, std::size_t>> stack{{&attributes, 0}};
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next >= list->size()) {
            stack.pop_back();
            continue;
        }
        // The position advances before anything is pushed: emplace_back may reallocate the stack,
        // after which list and next would dangle. value itself lives in the attribute list and
        // stays valid.
        const auto& value = (*list)[next++];
        // For (#5, (#6, #7), #8) f sees 5, 6, 7, 8: the inner list is finished before the outer
        // one resumes.
        if (value.kind() == ValueKind::EntityRef) f(value.ref_payload());
        else if (value.kind() == ValueKind::List || value.kind() == ValueKind::TypedValue) stack.emplace_back(&value.items_payload(), 0);
    }
}

// 1-based line numbers of byte offsets, found in one pass over the text.
class LineTable {
public:
    explicit LineTable(std::string_view text) : text_(text) {}

    // Call order matters: want() for every offset, then count() once, then line_of().
    void want(uint64_t offset) { offsets_.push_back(offset); }

    void count() {
        std::sort(offsets_.begin(), offsets_.end());
        offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
        lines_.reserve(offsets_.size());
        uint64_t line = 1, pos = 0;
        for (uint64_t offset : offsets_) {
            uint64_t end = std::min<uint64_t>(offset, text_.size());
            line += static_cast<uint64_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos),
                                                     text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
            pos = std::max(pos, end);
            lines_.push_back(line);
        }
    }

    uint64_t line_of(uint64_t offset) const {
        auto it = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
        // An offset that was not announced through want() yields 0, which no real line has.
        return it != offsets_.end() && *it == offset ? lines_[static_cast<std::size_t>(it - offsets_.begin())] : 0;
    }

private:
    std::string_view text_;
    std::vector<uint64_t> offsets_;
    std::vector<uint64_t> lines_;
};

FileDiagnostics diagnose_step(const ResolverImpl& resolver) {
    FileDiagnostics out;
    const std::string_view text = resolver.content();
    const EntityIndex& index = resolver.index();
    out.records = index.size();
    out.complete = step_text_complete(text, resolver.scan_summary());
    LineTable lines(text);

    // A second scan meets every record, also those the index let go.
    struct Duplicate {
        uint64_t kept = 0;
        std::vector<uint64_t> dropped;
    };
    // Ordered by instance number, so the duplicates come out in that order.
    std::map<uint32_t, Duplicate> duplicates;
    struct Skipped {
        std::string number;
        uint64_t offset;
        const char* reason;
    };
    std::vector<Skipped> skipped;
    EntityScanner scanner(text);
    while (auto rec = scanner.next_entity()) {
        auto span = index.find(rec->id);
        // The scanner met the record but the index has no entry under its number.
        if (!span) {
            skipped.push_back({std::to_string(rec->id), rec->start, "record longer than 4 GiB"});
        } else if (span->first != rec->start) {
            // The index holds another record of this number. If #12 starts at 100, 300 and 500 and
            // the index has 500, then 100 and 300 are listed as dropped.
            Duplicate& d = duplicates[rec->id];
            d.kept = span->first;
            d.dropped.push_back(rec->start);
        }
    }
    // These numbers do not fit in 32 bits, so they are carried as text and have no EntityId.
    for (const OversizedRecord& o : scanner.oversized())
        skipped.push_back({std::string(o.number), o.start, "instance number larger than 4294967295"});

    // Every record decoded once, and dropped again: nothing is cached.
    struct Malformed {
        EntityId id;
        uint64_t offset;
        std::string reason;
    };
    std::vector<Malformed> malformed;
    for (EntityId id : index.ids()) {
        auto span = index.find(id.value);
        auto parsed = parse_entity(text.substr(span->first, span->second - span->first));
        // A malformed record yields no references, so its targets do not enter the dangling count.
        if (!parsed) {
            malformed.push_back({id, span->first, std::move(parsed).error()});
            continue;
        }
        for_each_reference(parsed.value().attributes, [&](EntityId to) {
            if (index.find(to.value)) return;
            if (out.dangling_examples.size() < kDanglingExamples) out.dangling_examples.push_back({id, to});
            // Counts each occurrence, also once the list of examples is full.
            ++out.dangling_count;
        });
    }

    for (const auto& s : skipped) lines.want(s.offset);
    for (const auto& m : malformed) lines.want(m.offset);
    for (const auto& [id, d] : duplicates) {
        lines.want(d.kept);
        for (uint64_t o : d.dropped) lines.want(o);
    }
    lines.count();
    for (auto& m : malformed) out.malformed.push_back({m.id, lines.line_of(m.offset), std::move(m.reason)});
    for (const auto& [id, d] : duplicates) {
        DuplicateRecord rec{EntityId(id), lines.line_of(d.kept), {}};
        for (uint64_t o : d.dropped) rec.dropped_lines.push_back(lines.line_of(o));
        out.duplicates.push_back(std::move(rec));
    }
    // Two sources filled this list one after the other; sorting by offset restores file order.
    std::stable_sort(skipped.begin(), skipped.end(), [](const Skipped& a, const Skipped& b) { return a.offset < b.offset; });
    for (auto& s : skipped) out.skipped.push_back({std::move(s.number), lines.line_of(s.offset), s.reason});
    return out;
}

// Models without record text (IFCX): what their entities say.
FileDiagnostics diagnose_entities(const ostrel_model::EntityResolver& resolver) {
    FileDiagnostics out;
    std::vector<EntityId> ids = resolver.all_ids();
    // Sorted so that the report does not depend on the order in which the resolver lists its ids.
    std::sort(ids.begin(), ids.end());
    out.records = ids.size();
    std::unordered_set<uint32_t> present;
    for (EntityId id : ids) present.insert(id.value);
    for (EntityId id : ids) {
        auto entity = resolver.peek(id);
        if (!entity) {
            out.malformed.push_back({id, 0, "the entity cannot be built"});
            continue;
        }
        for_each_reference(entity->attributes(), [&](EntityId to) {
            if (present.count(to.value)) return;
            if (out.dangling_examples.size() < kDanglingExamples) out.dangling_examples.push_back({id, to});
            ++out.dangling_count;
        });
    }
    return out;
}

}  // namespace

FileDiagnostics diagnose(const ostrel_model::IfcModel& model) {
    if (const auto* step = dynamic_cast<const ResolverImpl*>(&model.resolver())) return diagnose_step(*step);
    return diagnose_entities(model.resolver());
}

// An empty result means either that the record decodes or that the resolver has no raw bytes for
// the id, so it is no proof that the entity exists.
std::optional<std::string> malformed_reason(const ostrel_model::EntityResolver& resolver, EntityId id) {
    auto raw = resolver.raw_bytes(id);
    if (!raw) return std::nullopt;
    auto parsed = parse_entity(*raw);
    if (parsed) return std::nullopt;
    return std::move(parsed).error();
}

}  // namespace ostrel_parser
