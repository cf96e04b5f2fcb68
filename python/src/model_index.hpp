#pragma once
// The schema view of one model, shared by the model object and every entity it hands out: the
// schema the model reads with, the types present and, built on first use, one reverse-reference
// table per relating attribute for the inverse attributes.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "ostrel/model/schema.hpp"
#include "ostrel/model/traits.hpp"
#include "ostrel/parser/resolver.hpp"

namespace ostrel_parser::ifcx {
class IfcxModel;
}

namespace ostrel_py {

namespace schema = ostrel_model::schema;

// A type's name: the registry's spelling for a recognised type, the text as written otherwise.
std::string_view written_type_name(const ostrel_model::IfcType& type);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// One entity as bulk readers see it: the declaration of its type, looked up once, and its
// attributes, decoded from the record's text without building a DecodedEntity (or borrowed from
// an entity already decoded).
class Record {
public:
    Record(ostrel_model::EntityId id, const schema::Entity* declaration, ostrel_model::AttributeList attributes)
        : id_(id), declaration_(declaration), owned_(std::move(attributes)) {}
    // Borrows the attributes of `entity`, which must outlive the record.
    Record(const ostrel_model::DecodedEntity& entity, const schema::Entity* declaration)
        : id_(entity.id()), declaration_(declaration), borrowed_(&entity.attributes()) {}
    // Keeps `entity` alive and borrows its attributes.
    Record(ostrel_model::SharedEntity entity, const schema::Entity* declaration)
        : Record(*entity, declaration) {
        keep_ = std::move(entity);
    }

    ostrel_model::EntityId id() const noexcept { return id_; }
    const schema::Entity* declaration() const noexcept { return declaration_; }
    const ostrel_model::AttributeValue* attribute(std::size_t position) const noexcept {
        const ostrel_model::AttributeList& list = borrowed_ ? *borrowed_ : owned_;
        return position < list.size() ? &list[position] : nullptr;
    }

private:
    ostrel_model::EntityId id_;
    const schema::Entity* declaration_;
    ostrel_model::AttributeList owned_;
    const ostrel_model::AttributeList* borrowed_ = nullptr;
    ostrel_model::SharedEntity keep_;
};

class ModelIndex {
public:
    explicit ModelIndex(ostrel_model::SharedModel model);

    const ostrel_model::IfcModel& model() const noexcept { return *model_; }
    const ostrel_model::EntityResolver& resolver() const noexcept { return model_->resolver(); }
    const schema::Schema& schema() const noexcept { return *schema_; }
    // The IFCX model behind this index, or nullptr for a STEP model.
    const ostrel_parser::ifcx::IfcxModel* ifcx() const noexcept { return ifcx_; }
    // The declaration of an entity type in the model's schema; nullptr when undeclared.
    const schema::Entity* declaration(const ostrel_model::IfcType& type) const { return schema_->entity(type); }

    // The entity decoded afresh, for bulk readers: a STEP record is decoded from its text without
    // consulting or growing the resolver's cache (which bulk reads would mostly miss).
    ostrel_model::SharedEntity fetch(ostrel_model::EntityId id) const;
    // The same as a Record, cheaper still: no entity object, no type name parsed into an
    // IfcType. Empty when the id does not resolve.
    std::optional<Record> record(ostrel_model::EntityId id) const;
    // The records of many ids, in order, leaving out those that do not resolve. Their texts are
    // all located before any is decoded, so that the memory reads overlap.
    std::vector<Record> records(const std::vector<ostrel_model::EntityId>& ids) const;
    // The declaration of a type by its name as written in a record; nullptr when undeclared.
    const schema::Entity* declaration_named(std::string_view written) const;

    // Ids of the entities of the declared type and, when asked, of its subtypes, ascending.
    std::vector<ostrel_model::EntityId> ids_of(const schema::Entity& type, bool include_subtypes) const;
    // Ids of the entities whose type name equals `name` ignoring case (for undeclared types).
    std::vector<ostrel_model::EntityId> ids_named(std::string_view name) const;
    // Ids of the entities of type `relating` (or a subtype) whose attribute at `position` refers
    // to `target`, directly or inside a list, ascending.
    std::vector<ostrel_model::EntityId> referencing(const schema::Entity& relating, uint32_t position,
                                                    ostrel_model::EntityId target) const;
    // Across the relationships that `referencing` finds, the entities their attribute at
    // `other_position` refers to, relationship by relationship (IsDefinedBy's property sets
    // without decoding the relationships again).
    std::vector<ostrel_model::EntityId> related_through(const schema::Entity& relating, uint32_t position,
                                                        uint32_t other_position, ostrel_model::EntityId target) const;

private:
    struct Reference {
        uint32_t target;
        uint32_t source;
        uint32_t other;  // a reference of the source's other attribute, when one was asked for
    };
    using ReferenceTable = std::vector<Reference>;  // sorted by target, then source
    struct PresentType {
        ostrel_model::IfcType type;
        const schema::Entity* declaration;
    };
    // For a STEP model in the slot order of the record index, so that a record's type slot
    // finds its declaration without its name being looked up.
    const std::vector<PresentType>& present_types() const;
    // A record's text and the slot its type was indexed under (kNoSlot when unknown).
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    struct Located {
        std::string_view text;
        uint32_t type_slot = kNoSlot;
    };
    std::optional<Located> locate(ostrel_model::EntityId id) const;
    // The indexed type of a decoded record when its name is the one indexed (the index reads
    // ASCII names only), else nullptr.
    const PresentType* indexed_type(uint32_t type_slot, std::string_view written) const;
    // The record of an id from its text, or from the resolver when the model has no text.
    std::optional<Record> decode(ostrel_model::EntityId id, const std::optional<Located>& located) const;
    std::shared_ptr<const ReferenceTable> reference_table(const schema::Entity& relating, uint32_t position,
                                                          uint32_t other_position) const;
    std::pair<ReferenceTable::const_iterator, ReferenceTable::const_iterator> references_to(const ReferenceTable& table,
                                                                                              ostrel_model::EntityId target) const;

    ostrel_model::SharedModel model_;
    const schema::Schema* schema_;
    const ostrel_parser::ifcx::IfcxModel* ifcx_;
    const ostrel_parser::ResolverImpl* step_;  // the STEP model's resolver, or nullptr
    mutable std::once_flag types_once_;
    mutable std::vector<PresentType> types_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    // Declarations of the types present, by upper-case name; filled once, then only read.
    mutable std::once_flag names_once_;
    mutable std::unordered_map<std::string, const schema::Entity*, TextHash, std::equal_to<>> names_;
    mutable std::shared_mutex tables_lock_;
    mutable std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::shared_ptr<const ReferenceTable>> tables_;
};

}  // namespace ostrel_py
