// Light sources found through a product's representations by the STEP property reader.

#include "check.hpp"
#include "ostrel/parser/step_parser.hpp"

namespace {

std::string step(const std::string& records) { return "DATA;\n" + records + "ENDSEC;\n"; }

// The planes are listed as 90, 0 and 45 degrees so that sorting shows, and the 45 degree plane has
// an empty angle list. Plane #24 has three angles but two intensities.
const char* kSource =
    "#20=IFCLIGHTSOURCEGONIOMETRIC('Lamp',#21,0.5,0.8,$,$,3000.,1500.,.LIGHTEMISSIONSOURCE.,#22);\n"
    "#21=IFCCOLOURRGB($,1.,1.,1.);\n"
    "#22=IFCLIGHTINTENSITYDISTRIBUTION(.TYPE_C.,(#23,#24,#25));\n"
    "#23=IFCLIGHTDISTRIBUTIONDATA(90.,(0.,45.),(100.,80.));\n"
    "#24=IFCLIGHTDISTRIBUTIONDATA(0.,(0.,45.,90.),(120.,90.));\n"
    "#25=IFCLIGHTDISTRIBUTIONDATA(45.,(),(1.));\n";

TEST(source_in_own_representation_with_sorted_planes) {
    auto model = ostrel_parser::StepParser().run(step(std::string(kSource) +
        "#1=IFCLIGHTFIXTURE('g',$,'F',$,$,$,#2,$,$);\n"
        "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));\n"
        "#3=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#20));\n"));
    auto sources = model->properties().goniometric_sources(ostrel_model::EntityId(1));
    CHECK(sources.size() == 1);
    // Leaves before sources[0] would index an empty list.
    if (sources.size() != 1) return;
    const auto& s = sources[0];
    CHECK(s.name == "Lamp" && s.color_temperature == 3000.0 && s.luminous_flux == 1500.0);
    CHECK(s.emission_source == "LIGHTEMISSIONSOURCE" && s.distribution_type == "TYPE_C");
    CHECK(s.planes.size() == 2);  // the plane without secondary angles is dropped
    // The size is tested again in the same expression so that && stops before an index past the
    // end.
    CHECK(s.planes.size() == 2 && s.planes[0].main_angle == 0.0 && s.planes[1].main_angle == 90.0);
    // After sorting, planes[0] is #24. Its three angles and two intensities are both kept as
    // written, neither cut to the other's length.
    CHECK(s.planes.size() == 2 && s.planes[0].secondary_angles.size() == 3 && s.planes[0].intensities.size() == 2);
}

// The fixture's own representation is $, so the source is reachable only from the type: #3 relates
// #1 to #2, whose map #4 leads to #5 and then #20. The map's origin #9 is not declared, and the
// search must not depend on it.
TEST(source_in_type_representation_maps) {
    auto model = ostrel_parser::StepParser().run(step(std::string(kSource) +
        "#1=IFCLIGHTFIXTURE('g',$,'F',$,$,$,$,$,$);\n"
        "#2=IFCLIGHTFIXTURETYPE('t',$,'T',$,$,$,(#4),$,$,.POINTSOURCE.);\n"
        "#3=IFCRELDEFINESBYTYPE('r',$,$,$,(#1),#2);\n"
        "#4=IFCREPRESENTATIONMAP(#9,#5);\n"
        "#5=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#20));\n"));
    CHECK(model->properties().goniometric_sources(ostrel_model::EntityId(1)).size() == 1);
}

// Both representations hold #20, and the expected count is 2: what is searched once is a
// representation, while a source listed by two of them is reported for each.
TEST(mapped_items_leading_back_to_a_searched_representation_terminate) {
    auto model = ostrel_parser::StepParser().run(step(std::string(kSource) +
        "#1=IFCLIGHTFIXTURE('g',$,'F',$,$,$,#2,$,$);\n"
        "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));\n"
        "#3=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#4,#20));\n"
        "#4=IFCMAPPEDITEM(#5,$);\n"
        "#5=IFCREPRESENTATIONMAP(#9,#6);\n"
        "#6=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#7,#20));\n"
        "#7=IFCMAPPEDITEM(#8,$);\n"
        "#8=IFCREPRESENTATIONMAP(#9,#3);\n"));
    // #3 -> #6 (one source) -> back to #3, which is cut; then #3's own source.
    CHECK(model->properties().goniometric_sources(ostrel_model::EntityId(1)).size() == 2);
}

// The last attribute of #4 is $, so there are no planes to report although temperature and flux
// are given.
TEST(source_without_distribution_is_not_reported) {
    auto model = ostrel_parser::StepParser().run(step(
        "#1=IFCLIGHTFIXTURE('g',$,'F',$,$,$,#2,$,$);\n"
        "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));\n"
        "#3=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#4));\n"
        "#4=IFCLIGHTSOURCEGONIOMETRIC('Lamp',$,$,$,$,$,3000.,1500.,.X.,$);\n"));
    CHECK(model->properties().goniometric_sources(ostrel_model::EntityId(1)).empty());
}

// A fixture whose representation instances the next level twice (or once), `levels` deep, with
// the light source at the bottom: records r(k)=#(100+3k), items #(101+3k), map #(102+3k).
std::string ref(int id) {
    std::string text(1, '#');
    text += std::to_string(id);
    return text;
}

// With levels = 2 the path is #100, #101, #102, #103, #104, #105 and finally #106, which holds the
// source. Ids start at 100 to stay clear of the fixture's #1 and #2 and of the records in kSource.
std::string mapped_chain(int levels, bool twice) {
    std::string text = std::string(kSource) +
                       "#1=IFCLIGHTFIXTURE('g',$,'F',$,$,$,#2,$,$);\n"
                       "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#100));\n";
    for (int k = 0; k < levels; ++k) {
        int rep = 100 + 3 * k, item = rep + 1, map = rep + 2;
        // For k = 0 and `twice` set, the parts join to a representation #100 listing (#101,#101),
        // an item #101 pointing at map #102, and a map #102 pointing at #103. Without `twice`, the
        // comma and the second item are empty strings.
        for (const std::string& part : {ref(rep), std::string("=IFCSHAPEREPRESENTATION($,'Body','Lighting',("), ref(item),
                                        std::string(twice ? "," : ""), twice ? ref(item) : std::string(),
                                        std::string("));\n"), ref(item), std::string("=IFCMAPPEDITEM("), ref(map),
                                        std::string(",$);\n"), ref(map), std::string("=IFCREPRESENTATIONMAP(#9,"),
                                        ref(rep + 3), std::string(");\n")})
            text += part;
    }
    // The last map points at rep + 3 of the final round, which is this id: 190 for 30 levels. With
    // zero levels it is #100, and the fixture's shape holds the source directly.
    text += ref(100 + 3 * levels) + "=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#20));\n";
    return step(text);
}

TEST(representations_shared_by_doubling_maps_are_searched_once) {
    // 2^30 paths lead to the source; each representation is searched once, so it is found once.
    auto model = ostrel_parser::StepParser().run(mapped_chain(30, true));
    // Two would mean a representation was searched again, and a search along every path would not
    // finish in reasonable time.
    CHECK(model->properties().goniometric_sources(ostrel_model::EntityId(1)).size() == 1);
}

TEST(a_long_chain_of_maps_does_not_exhaust_the_stack) {
    // One item per level leaves a single path, so only its depth is tested here: the bottom
    // representation is #300100.
    auto model = ostrel_parser::StepParser().run(mapped_chain(100000, false));
    CHECK(model->properties().goniometric_sources(ostrel_model::EntityId(1)).size() == 1);
}

}  // namespace

TEST_MAIN()
