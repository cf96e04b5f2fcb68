// The schema view of a model shared by threads: the lazily built type list and reverse-reference
// tables give every thread the same answers as one thread alone.

#include <thread>
#include <vector>

#include "../../python/src/model_index.hpp"
#include "check.hpp"
#include "ostrel/parser/step_parser.hpp"

namespace {

using ostrel_model::EntityId;

// Wall i is #(100 + 3i) and its property relationship #(101 + 3i), so i = 0 gives #100 and #101, i
// = 1 gives #103 and #104. Records shared by the walls keep ids below 100 and cannot collide with
// them.
std::string building(int walls) {
    std::string text = "DATA;\n#1=IFCBUILDINGSTOREY('s',$,'L',$,$,$,$,$,.ELEMENT.,0.);\n"
                       "#2=IFCPROPERTYSET('p',$,'Pset',$,());\n#3=IFCWALLTYPE('t',$,'T',$,$,$,$,$,$,.STANDARD.);\n";
    std::string related;
    for (int i = 0; i < walls; ++i) {
        int id = 100 + 3 * i;
        text += "#" + std::to_string(id) + "=IFCWALL('w',$,$,$,$,$,$,$,$);\n";
        text += "#" + std::to_string(id + 1) + "=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#" + std::to_string(id) + "),#2);\n";
        related += (related.empty() ? "#" : ",#") + std::to_string(id);
    }
    text += "#10=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(" + related + "),#1);\n";
    text += "#11=IFCRELDEFINESBYTYPE('d',$,$,$,(" + related + "),#3);\n";
    return text + "ENDSEC;\n";
}

struct Answers {
    std::vector<EntityId> walls, defined_by, types, contained;
    bool operator==(const Answers&) const = default;
};

// The positions 4 and 5 count a relationship's attributes from zero: 4 is the list of walls, 5 the
// record they are related to. In #11 that is (#100,#103,...) and #3.
Answers ask(const ostrel_py::ModelIndex& index, int walls) {
    const auto& schema = index.schema();
    const auto* by_properties = schema.entity("IfcRelDefinesByProperties");
    const auto* by_type = schema.entity("IfcRelDefinesByType");
    const auto* contained = schema.entity("IfcRelContainedInSpatialStructure");
    Answers a;
    // The text holds no record that is itself an IfcElement, so the walls turn up here only as its
    // subtypes.
    a.walls = index.ids_of(*schema.entity("IfcElement"), true);
    for (int i = 0; i < walls; ++i) {
        EntityId id(static_cast<uint32_t>(100 + 3 * i));
        for (EntityId rel : index.referencing(*by_properties, 4, id)) a.defined_by.push_back(rel);
        for (EntityId type : index.related_through(*by_type, 4, 5, id)) a.types.push_back(type);
        for (EntityId rel : index.referencing(*contained, 4, id)) a.contained.push_back(rel);
    }
    return a;
}

TEST(threads_share_one_index_and_agree) {
    const int walls = 300;
    auto model = ostrel_parser::StepParser().run(building(walls));
    // The baseline uses an index of its own, which leaves the shared one untouched until the
    // threads start.
    Answers alone = ask(ostrel_py::ModelIndex(model), walls);
    CHECK(alone.walls.size() == walls && alone.defined_by.size() == walls);
    CHECK(alone.types == std::vector<EntityId>(walls, EntityId(3)));
    CHECK(alone.contained == std::vector<EntityId>(walls, EntityId(10)));
    // With 300 walls the last relationship is 100 + 3 * 299 + 1 = 998.
    CHECK(alone.defined_by.front() == EntityId(101) && alone.defined_by.back() == EntityId(100 + 3 * (walls - 1) + 1));

    ostrel_py::ModelIndex shared(model);
    std::vector<Answers> answers(8);
    std::vector<std::thread> threads;
    // Capturing `a` by reference binds to the vector's element, not to the loop variable. The
    // vector got its full size beforehand, so each thread writes one slot that never moves.
    for (auto& a : answers) threads.emplace_back([&] { a = ask(shared, walls); });
    for (auto& t : threads) t.join();
    for (const auto& a : answers) CHECK(a == alone);
}

}  // namespace

TEST_MAIN()
