// Spatial trees far deeper than the call stack could hold in recursion: copied, walked and
// destroyed with explicit stacks.

#include "check.hpp"
#include "ostrel/model/traits.hpp"

namespace {

using ostrel_model::EntityId;
using ostrel_model::NodeType;
using ostrel_model::SpatialNode;

// A chain of `depth` element nodes under a storey, each with one leaf sibling at level 2.
SpatialNode chain(uint32_t depth) {
    SpatialNode root;
    root.id = EntityId(1);
    root.node_type = NodeType::Storey;
    root.name = "root";
    SpatialNode* tip = &root;
    for (uint32_t i = 2; i < depth + 2; ++i) {
        tip->children.emplace_back();
        tip = &tip->children.back();
        tip->id = EntityId(i);
        tip->name = std::to_string(i);
    }
    root.children.emplace_back().id = EntityId(depth + 2);
    return root;
}

constexpr uint32_t kDepth = 2'000'000;

TEST(deep_tree_copies_and_walks_whole) {
    SpatialNode original = chain(kDepth);
    SpatialNode copy = original;
    CHECK(copy.element_count() == kDepth + 1);
    const SpatialNode* deepest = copy.find(EntityId(kDepth + 1));
    CHECK(deepest && deepest->name == std::to_string(kDepth + 1) && deepest != original.find(EntityId(kDepth + 1)));
    CHECK(copy.children.size() == 2 && copy.children[1].id == EntityId(kDepth + 2));
    auto ids = copy.element_ids();
    CHECK(ids.size() == kDepth + 1 && ids.front() == EntityId(2) && ids.back() == EntityId(kDepth + 2));
    CHECK(ostrel_model::collect_storeys(copy).at(0).element_count == kDepth + 1);
}

TEST(deep_tree_assignment_replaces_and_releases) {
    SpatialNode target = chain(kDepth);
    SpatialNode small = chain(3);
    target = small;  // the deep subtree is released here
    CHECK(target.element_count() == 4 && target.find(EntityId(4)) && !target.find(EntityId(6)));
    target = chain(kDepth);
    CHECK(target.element_count() == kDepth + 1);
    target = std::move(small);
    CHECK(target.element_count() == 4 && small.children.empty());
}

}  // namespace

TEST_MAIN()
