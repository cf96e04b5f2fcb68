/*
 * Builds linked, queryable descriptions of three IFC schemas from generated constant tables and
 * answers lookups on them. The first call to Schema::get builds all three: it links entities to
 * their supertypes, then fills attribute lists from the roots down so that each entity holds its
 * inherited attributes first, and finally indexes entities by type code. After that the schemas
 * are only read, and the pointers handed out refer to static storage. A separate helper picks a
 * schema from an identifier string.
 */
#include "ostrel/model/schema.hpp"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>

namespace ostrel_model::schema {

namespace {

// A row refers to others by number: name is an offset into the name pool, a negative supertype
// means a root, and each first/count pair selects a run in the attribute or inverse table. These
// runs hold only what the entity adds itself, while derived_mask covers the full list, inherited
// attributes included.
struct EntityRow {
    uint32_t name;
    int32_t supertype;
    uint8_t abstract;
    uint32_t first_attribute;
    uint32_t attribute_count;
    uint32_t first_inverse;
    uint32_t inverse_count;
    uint64_t derived_mask;
};

struct AttributeRow {
    uint32_t name;
    uint8_t kind;
    uint8_t depth;
    uint8_t optional;
};

// entity is an index into the same schema's entity table; get turns it into a pointer.
struct InverseRow {
    uint32_t name;
    uint32_t entity;
    uint32_t attribute;
    uint8_t aggregation;
    int32_t lower;
    int32_t upper;
};

#include "schema_tables.inc"

struct Tables {
    std::string_view name;
    std::span<const EntityRow> entities;
    std::span<const AttributeRow> attributes;
    std::span<const InverseRow> inverses;
};

Tables tables_of(SchemaId id) {
    switch (id) {
    case SchemaId::Ifc2x3: return {"IFC2X3", kIFC2X3Entities, kIFC2X3Attributes, kIFC2X3Inverses};
    case SchemaId::Ifc4: return {"IFC4", kIFC4Entities, kIFC4Attributes, kIFC4Inverses};
    case SchemaId::Ifc4x3: break;
    }
    // Outside the switch so that a value matching no enumerator also gets a valid set of tables.
    return {"IFC4X3", kIFC4X3Entities, kIFC4X3Attributes, kIFC4X3Inverses};
}

// The length is found by scanning for the terminating zero, so each name in the pool must be
// zero-terminated.
std::string_view pooled(uint32_t offset) { return std::string_view(kNamePool + offset); }

char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

// The entity tables must be sorted by this order, because Schema::entity does its binary search
// with it.
bool less_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return ascii_upper(x) < ascii_upper(y); });
}

}  // namespace

// The index counts inherited attributes first, as in the list built by Schema::get. The comparison
// is case-sensitive, unlike the entity lookup by name.
std::optional<std::size_t> Entity::attribute_index(std::string_view attribute_name) const noexcept {
    for (std::size_t i = 0; i < attributes_.size(); ++i)
        if (attributes_[i].name == attribute_name) return i;
    return std::nullopt;
}

const Inverse* Entity::inverse(std::string_view inverse_name) const noexcept {
    // Inherited inverses come first in the list, so one of them wins over an own inverse of the
    // same name.
    for (const Inverse& inv : inverses_)
        if (inv.name == inverse_name) return &inv;
    return nullptr;
}

bool Entity::is_a(const Entity& other) const noexcept {
    // Climbs to the other entity's depth and compares addresses once: from depth 3 against depth 1
    // it takes two steps. An entity is itself by this test, and entities of different schemas do
    // not match, as each schema has its own objects.
    const Entity* e = this;
    while (e && e->depth_ > other.depth_) e = e->supertype_;
    return e == &other;
}

const Schema& Schema::get(SchemaId id) {
    // Filled in place: entities point at each other, so the tables never move once linked.
    static Schema built[3];
    static std::once_flag once;
    // Concurrent first callers wait here until all three schemas are complete, whichever one they
    // asked for.
    std::call_once(once, [] {
        for (SchemaId sid : {SchemaId::Ifc2x3, SchemaId::Ifc4, SchemaId::Ifc4x3}) {
            Schema& s = built[static_cast<std::size_t>(sid)];
            Tables t = tables_of(sid);
            s.id_ = sid;
            s.name_ = t.name;
            // Sized once before any address is taken; growing the vector later would invalidate
            // the supertype, subtype and inverse pointers.
            s.entities_.resize(t.entities.size());
            // Rows are sorted by name, so a supertype may come after its subtype: link first,
            // then fill attributes from the root down.
            for (std::size_t i = 0; i < t.entities.size(); ++i) {
                Entity& e = s.entities_[i];
                e.name_ = pooled(t.entities[i].name);
                // Lets the later pass, which runs in depth order, find the entity's table row
                // again.
                e.index_ = static_cast<uint32_t>(i);
                e.abstract_ = t.entities[i].abstract != 0;
                if (t.entities[i].supertype >= 0) {
                    e.supertype_ = &s.entities_[static_cast<std::size_t>(t.entities[i].supertype)];
                    s.entities_[static_cast<std::size_t>(t.entities[i].supertype)].subtypes_.push_back(&e);
                }
            }
            std::vector<Entity*> by_depth;
            for (Entity& e : s.entities_) {
                // Counts the ancestors, so a root has depth 0. This needs every supertype link in
                // place, hence a loop of its own.
                for (const Entity* p = e.supertype_; p; p = p->supertype_) ++e.depth_;
                by_depth.push_back(&e);
            }
            // A supertype is always shallower than its subtypes, so its lists are complete by the
            // time they are copied below.
            std::stable_sort(by_depth.begin(), by_depth.end(), [](const Entity* a, const Entity* b) { return a->depth_ < b->depth_; });
            for (Entity* e : by_depth) {
                const EntityRow& row = t.entities[e->index_];
                if (e->supertype_) {
                    // Copying the supertype's whole list first gives the order in which STEP
                    // records write their attributes, so an index here is also a position in the
                    // record.
                    e->attributes_ = e->supertype_->attributes_;
                    e->inverses_ = e->supertype_->inverses_;
                }
                for (uint32_t a = 0; a < row.attribute_count; ++a) {
                    const AttributeRow& r = t.attributes[row.first_attribute + a];
                    e->attributes_.push_back(Attribute{pooled(r.name), static_cast<AttributeKind>(r.kind), r.depth, r.optional != 0, false});
                }
                // Runs over inherited attributes too, because a subtype can make one of them
                // derived; the copied flag is overwritten. A mask of binary 100 marks index 2.
                // Positions from 64 on lie outside the mask, and shifting by that much would be
                // undefined.
                for (std::size_t a = 0; a < e->attributes_.size(); ++a)
                    e->attributes_[a].derived = a < 64 && ((row.derived_mask >> a) & 1u) != 0;
                for (uint32_t v = 0; v < row.inverse_count; ++v) {
                    const InverseRow& r = t.inverses[row.first_inverse + v];
                    // The target entity may not be filled yet; only its address is needed, and
                    // that is already final.
                    e->inverses_.push_back(Inverse{pooled(r.name), &s.entities_[r.entity], r.attribute,
                                                   static_cast<Aggregation>(r.aggregation), r.lower, r.upper});
                }
            }
            // One slot for each code below Unknown; a type this schema does not define keeps
            // nullptr. The lookups go through s, since calling Schema::get here would wait on the
            // once flag that is still running.
            s.by_type_code_.assign(static_cast<std::size_t>(TypeCode::Unknown), nullptr);
            for (std::size_t code = 0; code < s.by_type_code_.size(); ++code)
                s.by_type_code_[code] = s.entity(type_code_name(static_cast<TypeCode>(code)));
        }
    });
    return built[static_cast<std::size_t>(id)];
}

const Entity* Schema::entity(std::string_view entity_name) const {
    auto it = std::lower_bound(entities_.begin(), entities_.end(), entity_name,
                               [](const Entity& e, std::string_view n) { return less_ignoring_ascii_case(e.name(), n); });
    // lower_bound gives the first name not less than the one sought, which may be a different name
    // or the end.
    if (it == entities_.end() || !equal_ignoring_ascii_case(it->name(), entity_name)) return nullptr;
    return &*it;
}

const Entity* Schema::entity(const IfcType& type) const {
    if (!type.is_unknown()) return by_type_code_[static_cast<std::size_t>(type.code())];
    // Finds entities that the schema defines but the type code list does not.
    return entity(type.unknown_name());
}

SchemaId schema_for_identifier(std::string_view identifier) {
    std::string upper;
    for (char c : identifier)
        if (c != ' ' && c != '\t') upper.push_back(ascii_upper(c));
    // A text shorter than the prefix compares unequal, so short or empty identifiers simply fail
    // each test.
    auto starts = [&](std::string_view prefix) { return upper.compare(0, prefix.size(), prefix) == 0; };
    if (starts("IFC2X")) return SchemaId::Ifc2x3;
    // Must come before the IFC4 test, because "IFC4X3" starts with both prefixes. An identifier
    // that matches no prefix falls through to Ifc4x3.
    if (starts("IFC4X")) return SchemaId::Ifc4x3;
    if (starts("IFC4")) return SchemaId::Ifc4;
    return SchemaId::Ifc4x3;
}

}  // namespace ostrel_model::schema
