/*
 * Turns instance ids into decoded records on demand. The entity index gives a byte range in the
 * shared text, which is parsed unless a cache of two generations still holds the record. Calling
 * get fills that cache, while peek only reads it; type lookups rely on slots recorded during the
 * scan. cache_lock_ guards both generations, and decoding runs outside it.
 */
#include "ostrel/parser/resolver.hpp"

#include <mutex>

#include "ostrel/parser/tokenizer.hpp"

namespace ostrel_parser {

using ostrel_model::DecodedEntity;
using ostrel_model::EntityId;
using ostrel_model::IfcType;
using ostrel_model::SharedEntity;

ResolverImpl::ResolverImpl(SharedText content, EntityIndex index, TypeIndex type_index, ScanSummary summary)
    : content_(std::move(content)), index_(std::move(index)), type_index_(std::move(type_index)), summary_(summary) {}

// An unknown id and a record that does not parse both give nullptr, so callers cannot tell them
// apart.
SharedEntity ResolverImpl::decode(EntityId id) const {
    auto range = index_.find(id.value);
    if (!range) return nullptr;
    std::string_view text(content_.view.data() + range->first, range->second - range->first);
    auto parsed = parse_entity(text);
    if (!parsed) return nullptr;
    ParsedRecord& rec = parsed.value();
    IfcType type = IfcType::parse(rec.type_name);
    return std::make_shared<const DecodedEntity>(rec.id, std::move(type), std::move(rec.attributes));
}

SharedEntity ResolverImpl::cached(EntityId id) const {
    std::shared_lock lock(cache_lock_);
    if (auto it = recent_.find(id.value); it != recent_.end()) return it->second;
    if (auto it = older_.find(id.value); it != older_.end()) return it->second;
    return nullptr;
}

SharedEntity ResolverImpl::peek(EntityId id) const {
    if (SharedEntity e = cached(id)) return e;
    return decode(id);
}

SharedEntity ResolverImpl::get(EntityId id) const {
    if (SharedEntity e = cached(id)) return e;
    // Two threads may decode the same id at once. The later insert replaces the earlier entry, and
    // shared ownership keeps both results valid.
    SharedEntity entity = decode(id);
    if (!entity) return nullptr;
    std::unordered_map<uint32_t, SharedEntity> retired;
    {
        std::unique_lock lock(cache_lock_);
        // A full recent generation becomes the older one, and the former older one is retired. The
        // cache thus holds at most twice kCacheGeneration records without tracking their use.
        if (recent_.size() >= kCacheGeneration) {
            retired.swap(older_);
            older_.swap(recent_);
        }
        recent_[id.value] = entity;
    }
    return entity;  // the retired generation is released here, outside the lock
}

const std::vector<EntityId>& ResolverImpl::ids_of_type(const IfcType& type) const {
    // A static vector, because the function returns a reference that must outlive the call.
    static const std::vector<EntityId> empty;
    auto slot = type_index_.slot_of(type);
    return slot ? type_index_.ids[*slot] : empty;
}

// Gives the type noted by the scan without decoding. The pointer leads into type_index_, so it is
// valid only as long as this resolver.
const IfcType* ResolverImpl::indexed_type(EntityId id) const {
    auto slot = index_.type_slot(id.value);
    if (!slot || *slot >= type_index_.types.size()) return nullptr;
    return &type_index_.types[*slot];
}

std::optional<ResolverImpl::IndexedRecord> ResolverImpl::indexed_record(EntityId id) const {
    const EntityIndex::Span* span = index_.span(id.value);
    if (!span || span->type_slot >= type_index_.types.size()) return std::nullopt;
    return IndexedRecord{std::string_view(content_.view.data() + span->start, span->length),
                         &type_index_.types[span->type_slot], span->type_slot};
}

std::vector<SharedEntity> ResolverImpl::entities_by_type(const IfcType& type) const {
    std::vector<SharedEntity> out;
    const auto& ids = ids_of_type(type);
    out.reserve(ids.size());
    // A bulk query decodes what is not cached without caching it, so that it does not pin
    // every record of the type for the model's lifetime.
    // A record whose instance number a later record of another type took over is not of this
    // type any more.
    for (EntityId id : ids)
        if (SharedEntity e = peek(id); e && e->ifc_type() == type) out.push_back(std::move(e));
    return out;
}

uint64_t ResolverImpl::count_by_type(const IfcType& type) const { return ids_of_type(type).size(); }

std::vector<EntityId> ResolverImpl::all_ids() const { return index_.ids(); }

std::optional<std::string_view> ResolverImpl::raw_bytes(EntityId id) const {
    auto range = index_.find(id.value);
    if (!range) return std::nullopt;
    return std::string_view(content_.view.data() + range->first, range->second - range->first);
}

}  // namespace ostrel_parser
