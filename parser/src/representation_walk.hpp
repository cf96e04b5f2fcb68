#pragma once
// The items of a shape representation, mapped items followed into the representations they map.

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrel/model/traits.hpp"
#include "ostrel/model/types.hpp"

namespace ostrel_parser {

// Calls visit(item) for every item of `representation` that is not a mapped item; a mapped item
// is followed into the representation `mapped_of(item)` gives (null: nothing to follow), depth
// first in item order. A representation already in `walked` (reached again through a cycle of
// maps, or shared by several maps) adds nothing, so the work is linear in the records touched;
// an explicit stack keeps long chains of maps off the call stack.
template <class MappedOf, class Visit>
void walk_representation_items(const ostrel_model::DecodedEntity& representation,
                               const ostrel_model::EntityResolver& resolver, std::unordered_set<uint32_t>& walked,
                               MappedOf mapped_of, Visit visit) {
    using ostrel_model::EntityId;
    using ostrel_model::SharedEntity;
    if (!walked.insert(representation.id().value).second) return;
    struct Frame {
        SharedEntity holder;  // keeps a mapped representation alive while its items are walked
        std::vector<EntityId> items;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{nullptr, representation.get_refs(3).value_or(std::vector<EntityId>{}), 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.items.size()) {
            stack.pop_back();
            continue;
        }
        SharedEntity item = resolver.get(frame.items[frame.next++]);
        if (!item) continue;
        if (item->ifc_type() != ostrel_model::TypeCode::IfcMappedItem) {
            visit(*item);
            continue;
        }
        SharedEntity mapped = mapped_of(*item);
        if (mapped && walked.insert(mapped->id().value).second) {
            auto items = mapped->get_refs(3).value_or(std::vector<EntityId>{});
            stack.push_back(Frame{std::move(mapped), std::move(items), 0});
        }
    }
}

}  // namespace ostrel_parser
