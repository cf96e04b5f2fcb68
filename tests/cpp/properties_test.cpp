// Light sources found through a product's representations by the STEP property reader.

#include "check.hpp"
#include "ostrel/parser/step_parser.hpp"

namespace {

std::string step(const std::string& records) { return "DATA;\n" + records + "ENDSEC;\n"; }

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
    if (sources.size() != 1) return;
    const auto& s = sources[0];
    CHECK(s.name == "Lamp" && s.color_temperature == 3000.0 && s.luminous_flux == 1500.0);
    CHECK(s.emission_source == "LIGHTEMISSIONSOURCE" && s.distribution_type == "TYPE_C");
    CHECK(s.planes.size() == 2);  // the plane without secondary angles is dropped
    CHECK(s.planes.size() == 2 && s.planes[0].main_angle == 0.0 && s.planes[1].main_angle == 90.0);
    CHECK(s.planes.size() == 2 && s.planes[0].secondary_angles.size() == 3 && s.planes[0].intensities.size() == 2);
}

TEST(source_in_type_representation_maps) {
    auto model = ostrel_parser::StepParser().run(step(std::string(kSource) +
        "#1=IFCLIGHTFIXTURE('g',$,'F',$,$,$,$,$,$);\n"
        "#2=IFCLIGHTFIXTURETYPE('t',$,'T',$,$,$,(#4),$,$,.POINTSOURCE.);\n"
        "#3=IFCRELDEFINESBYTYPE('r',$,$,$,(#1),#2);\n"
        "#4=IFCREPRESENTATIONMAP(#9,#5);\n"
        "#5=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#20));\n"));
    CHECK(model->properties().goniometric_sources(ostrel_model::EntityId(1)).size() == 1);
}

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

TEST(source_without_distribution_is_not_reported) {
    auto model = ostrel_parser::StepParser().run(step(
        "#1=IFCLIGHTFIXTURE('g',$,'F',$,$,$,#2,$,$);\n"
        "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));\n"
        "#3=IFCSHAPEREPRESENTATION($,'Body','Lighting',(#4));\n"
        "#4=IFCLIGHTSOURCEGONIOMETRIC('Lamp',$,$,$,$,$,3000.,1500.,.X.,$);\n"));
    CHECK(model->properties().goniometric_sources(ostrel_model::EntityId(1)).empty());
}

}  // namespace

TEST_MAIN()
