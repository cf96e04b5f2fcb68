/*
 * Finds entities by type and by who refers to them, decoding records straight from their text
 * where there is any. Locating a record yields its text and type slot, and decoding pairs the
 * parsed attributes with a schema declaration found through that slot or by name. Type queries
 * walk the list of types present; reverse queries build a sorted table from those results once and
 * then search it by bisection. The lazily filled state sits behind once-flags or a shared lock, so
 * const methods can fill it from several threads.
 */
#include "model_index.hpp"

#include <algorithm>

#include "ostrel/parser/ifcx/model.hpp"
#include "ostrel/parser/tokenizer.hpp"

namespace ostrel_py {

using ostrel_model::AttributeValue;
using ostrel_model::EntityId;
using ostrel_model::ValueKind;

namespace {

// Every reference in a value, lists and typed values included. Nesting is bounded by the reader.
void collect_references(const AttributeValue& value, std::vector<uint32_t>& out) {
    // Walks depth first and appends to out without clearing it, so callers clear it themselves.
    // Order and duplicates are kept: (#5, (#7, #5)) adds 5, 7, 5.
    switch (value.kind()) {
    case ValueKind::EntityRef: out.push_back(value.ref_payload().value); break;
    case ValueKind::List:
    case ValueKind::TypedValue:
        for (const AttributeValue& item : value.items_payload()) collect_references(item, out);
        break;
    default: break;
    }
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Folds a to z only, independent of locale; bytes outside ASCII must match exactly.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    // Also keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// For an unknown type the result is a view of text belonging to the type, so the type must outlive
// it.
std::string_view written_type_name(const ostrel_model::IfcType& type) {
    return type.is_unknown() ? std::string_view(type.unknown_name()) : ostrel_model::type_code_name(type.code());
}

// model_ is declared first in the class and so is initialised first; the other three read through
// it. The casts give null when the model or resolver is of another kind, and the pointers stay
// usable because model_ keeps the model alive.
ModelIndex::ModelIndex(ostrel_model::SharedModel model)
    : model_(std::move(model)),
      schema_(&schema::Schema::get(schema::schema_for_identifier(model_->metadata().schema_version))),
      ifcx_(dynamic_cast<const ostrel_parser::ifcx::IfcxModel*>(model_.get())),
      step_(dynamic_cast<const ostrel_parser::ResolverImpl*>(&model_->resolver())) {}

// An empty result means that no text was found, not that the entity is absent: callers then try
// the resolver's peek. The text is a view, not a copy.
std::optional<ModelIndex::Located> ModelIndex::locate(EntityId id) const {
    if (step_) {
        auto found = step_->indexed_record(id);
        if (!found) return std::nullopt;
        return Located{found->text, found->type_slot};
    }
    auto raw = resolver().raw_bytes(id);
    if (!raw) return std::nullopt;
    return Located{*raw, kNoSlot};
}

const ModelIndex::PresentType* ModelIndex::indexed_type(uint32_t type_slot, std::string_view written) const {
    const auto& types = present_types();
    // Also catches kNoSlot, which as the largest uint32_t is beyond any slot in the list.
    if (type_slot >= types.size()) return nullptr;
    const PresentType& present = types[type_slot];
    // The index's name is a prefix of the decoded one: equal lengths, equal names.
    return written_type_name(present.type).size() == written.size() ? &present : nullptr;
}

ostrel_model::SharedEntity ModelIndex::fetch(EntityId id) const {
    auto located = locate(id);
    // Only a record without text falls back to the resolver; text that fails to parse gives null.
    if (!located) return resolver().peek(id);
    auto parsed = ostrel_parser::parse_entity(located->text);
    if (!parsed) return nullptr;
    ostrel_parser::ParsedRecord& record = parsed.value();
    // A usable slot supplies the type already parsed, which saves IfcType::parse for each record.
    const PresentType* indexed = indexed_type(located->type_slot, record.type_name);
    return std::make_shared<const ostrel_model::DecodedEntity>(
        record.id, indexed ? indexed->type : ostrel_model::IfcType::parse(record.type_name), std::move(record.attributes));
}

std::optional<Record> ModelIndex::record(EntityId id) const { return decode(id, locate(id)); }

std::vector<Record> ModelIndex::records(const std::vector<EntityId>& ids) const {
    std::vector<std::optional<Located>> located;
    located.reserve(ids.size());
    for (EntityId id : ids) {
        located.push_back(locate(id));
        // A hint to the processor that does not affect the result. Misses are stored as empty
        // entries, so located[i] still belongs to ids[i] in the second loop.
        if (located.back()) __builtin_prefetch(located.back()->text.data());
    }
    std::vector<Record> out;
    out.reserve(ids.size());
    // The output can be shorter than ids, so match by Record::id() and not by position: 10, 99, 12
    // with 99 unresolved gives the records of 10 and 12. A repeated id is decoded again.
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (auto decoded = decode(ids[i], located[i])) out.push_back(std::move(*decoded));
    return out;
}

std::optional<Record> ModelIndex::decode(EntityId id, const std::optional<Located>& located) const {
    if (!located) {
        auto entity = resolver().peek(id);
        if (!entity) return std::nullopt;
        // Looked up before the entity is moved from; inside the constructor call the move might
        // happen first.
        const schema::Entity* own = declaration(entity->ifc_type());
        return Record(std::move(entity), own);
    }
    auto parsed = ostrel_parser::parse_entity(located->text);
    if (!parsed) return std::nullopt;
    ostrel_parser::ParsedRecord& parsed_record = parsed.value();
    const PresentType* indexed = indexed_type(located->type_slot, parsed_record.type_name);
    return Record(parsed_record.id, indexed ? indexed->declaration : declaration_named(parsed_record.type_name),
                  std::move(parsed_record.attributes));
}

const schema::Entity* ModelIndex::declaration_named(std::string_view written) const {
    // Calls present_types, which has a once-flag of its own, so the nested initialisation cannot
    // block itself.
    std::call_once(names_once_, [this] {
        for (const PresentType& present : present_types()) {
            std::string upper(written_type_name(present.type));
            for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            names_.try_emplace(std::move(upper), present.declaration);
        }
    });
    // Records spell their types in upper case; other spellings take the slower way.
    auto it = names_.find(written);
    // A stored null is an answer too: the type is present but undeclared, and the slower way is
    // skipped.
    if (it != names_.end()) return it->second;
    return declaration(ostrel_model::IfcType::parse(written));
}

const std::vector<ModelIndex::PresentType>& ModelIndex::present_types() const {
    std::call_once(types_once_, [this] {
        // Nothing is sorted or left out, undeclared types included, because a position in this
        // list has to equal the type slot of the record index.
        for (auto& type : step_ ? step_->indexed_types() : resolver().entity_types()) {
            const schema::Entity* declaration = schema_->entity(type);
            types_.push_back(PresentType{std::move(type), declaration});
        }
    });
    return types_;
}

std::vector<EntityId> ModelIndex::ids_of(const schema::Entity& type, bool include_subtypes) const {
    std::vector<EntityId> ids;
    for (const PresentType& present : present_types()) {
        // Undeclared types have no place in the hierarchy, and is_a needs a declaration to be
        // called on.
        if (!present.declaration) continue;
        // Without subtypes the test compares addresses, so type must come from this index's
        // schema. Asking for IfcWall with subtypes also takes IfcWallStandardCase; without them it
        // is skipped.
        if (include_subtypes ? !present.declaration->is_a(type) : present.declaration != &type) continue;
        auto more = resolver().ids_by_type(present.type);
        ids.insert(ids.end(), more.begin(), more.end());
    }
    // Ids arrive grouped by type: 3, 9 from one and 5 from the next become 3, 5, 9.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<EntityId> ModelIndex::ids_named(std::string_view name) const {
    std::vector<EntityId> ids;
    for (const PresentType& present : present_types()) {
        // Goes on after a match, since several present types may differ only in case.
        if (!equal_ignoring_ascii_case(written_type_name(present.type), name)) continue;
        auto more = resolver().ids_by_type(present.type);
        ids.insert(ids.end(), more.begin(), more.end());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace {
// Stands for "no other attribute" and is part of the table key, so such tables stay apart from
// those that carry one.
constexpr uint32_t kNoOther = UINT32_MAX;
}

std::shared_ptr<const ModelIndex::ReferenceTable> ModelIndex::reference_table(const schema::Entity& relating,
                                                                              uint32_t position,
                                                                              uint32_t other_position) const {
    auto key = std::make_tuple(relating.index(), position, other_position);
    {
        // Released at the end of this block: a shared_mutex cannot be upgraded, and asking for the
        // exclusive lock below while still holding this one would deadlock.
        std::shared_lock lock(tables_lock_);
        auto it = tables_.find(key);
        if (it != tables_.end()) return it->second;
    }
    // Built without the lock: readers of other tables go on; a table built twice by racing
    // threads is the same table, and the first one stored wins.
    auto table = std::make_shared<ReferenceTable>();
    std::vector<uint32_t> targets, others;
    for (EntityId source : ids_of(relating, true)) {
        auto entity = record(source);
        if (!entity) continue;
        const AttributeValue* value = entity->attribute(position);
        if (!value) continue;
        targets.clear();
        collect_references(*value, targets);
        // A target named twice in one attribute must give one row per other reference, or the
        // source would be reported twice.
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        others.clear();
        if (other_position == kNoOther) {
            // A placeholder that lets the inner loop run once per target; with an empty list no
            // row would be stored.
            others.push_back(0);
        } else if (const AttributeValue* other = entity->attribute(other_position)) {
            // Not sorted or made unique, so the attribute's own order survives. If nothing is
            // collected, the relationship adds no rows.
            collect_references(*other, others);
        }
        // Pairs each target with each other reference: source 40 with targets 5, 8 and others 21,
        // 20 gives (5,40,21), (5,40,20), (8,40,21), (8,40,20).
        for (uint32_t target : targets)
            for (uint32_t o : others) table->push_back(Reference{target, source.value, o});
    }
    // Stable, so that the references of one relationship keep their order.
    std::stable_sort(table->begin(), table->end(), [](const Reference& a, const Reference& b) {
        return a.target != b.target ? a.target < b.target : a.source < b.source;
    });
    std::unique_lock lock(tables_lock_);
    return tables_.try_emplace(key, std::move(table)).first->second;
}

std::pair<ModelIndex::ReferenceTable::const_iterator, ModelIndex::ReferenceTable::const_iterator>
ModelIndex::references_to(const ReferenceTable& table, EntityId target) const {
    // Needs the table sorted by target. An absent target gives an empty range; the iterators are
    // valid while the caller holds the table.
    auto first = std::lower_bound(table.begin(), table.end(), target.value,
                                  [](const Reference& r, uint32_t t) { return r.target < t; });
    auto last = std::upper_bound(first, table.end(), target.value,
                                 [](uint32_t t, const Reference& r) { return t < r.target; });
    return {first, last};
}

std::vector<EntityId> ModelIndex::referencing(const schema::Entity& relating, uint32_t position, EntityId target) const {
    auto table = reference_table(relating, position, kNoOther);
    auto [first, last] = references_to(*table, target);
    std::vector<EntityId> ids;
    // Sources come out ascending and once each, thanks to the sort, the unique targets and the
    // single placeholder.
    for (auto it = first; it != last; ++it) ids.emplace_back(it->source);
    return ids;
}

std::vector<EntityId> ModelIndex::related_through(const schema::Entity& relating, uint32_t position,
                                                  uint32_t other_position, EntityId target) const {
    auto table = reference_table(relating, position, other_position);
    auto [first, last] = references_to(*table, target);
    std::vector<EntityId> ids;
    // Order follows the relationships, not the ids, and repeats stay: rows (5,40,21), (5,40,20),
    // (5,41,21) give 21, 20, 21 for target 5.
    for (auto it = first; it != last; ++it) ids.emplace_back(it->other);
    return ids;
}

}  // namespace ostrel_py
