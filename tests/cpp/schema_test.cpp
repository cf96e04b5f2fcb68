// The generated schema tables through the schema API: supertypes, abstractness, attributes in
// order with their kinds, inverses, derived redeclarations, lookups and schema choice.

#include <string>
#include <vector>

#include "check.hpp"
#include "ostrel/model/schema.hpp"

namespace {

using namespace ostrel_model::schema;

const Schema& ifc2x3() { return Schema::get(SchemaId::Ifc2x3); }
const Schema& ifc4() { return Schema::get(SchemaId::Ifc4); }
const Schema& ifc4x3() { return Schema::get(SchemaId::Ifc4x3); }

// Lists the entity itself first and stops when supertype() is null at the root. A failed lookup
// gives an empty list, so a comparison with the whole chain fails without dereferencing null.
std::vector<std::string> chain(const Entity* e) {
    std::vector<std::string> names;
    for (; e; e = e->supertype()) names.emplace_back(e->name());
    return names;
}

// Unlike chain(), this needs a non-null entity.
std::vector<std::string> attribute_names(const Entity* e) {
    std::vector<std::string> names;
    for (const Attribute& a : e->attributes()) names.emplace_back(a.name);
    return names;
}

TEST(supertype_chains_follow_each_schema) {
    CHECK(chain(ifc4().entity("IfcWallStandardCase")) ==
          (std::vector<std::string>{"IfcWallStandardCase", "IfcWall", "IfcBuildingElement", "IfcElement", "IfcProduct",
                                    "IfcObject", "IfcObjectDefinition", "IfcRoot"}));
    // Element 1 is the direct supertype. IFC4X3 calls it IfcBuiltElement where IFC4 has
    // IfcBuildingElement, and the two lines below check that neither name leaks into the other
    // schema.
    CHECK(chain(ifc4x3().entity("IfcWall"))[1] == "IfcBuiltElement");
    CHECK(ifc4x3().entity("IfcBuildingElement") == nullptr);
    CHECK(ifc2x3().entity("IfcBuiltElement") == nullptr);
}

TEST(abstractness) {
    CHECK(ifc4().entity("IfcRoot")->is_abstract());
    CHECK(ifc4().entity("IfcBuildingElement")->is_abstract());
    CHECK(!ifc4().entity("IfcWall")->is_abstract());
    CHECK(!ifc2x3().entity("IfcWallStandardCase")->is_abstract());
}

// The order matters beyond this test, because an attribute's index is also its position in a STEP
// record. Inherited attributes come first, from the root down, so IfcWall's own PredefinedType is
// last, at index 8.
TEST(attributes_in_record_order_inherited_first) {
    const Entity* wall = ifc4().entity("IfcWall");
    CHECK(attribute_names(wall) == (std::vector<std::string>{"GlobalId", "OwnerHistory", "Name", "Description", "ObjectType",
                                                             "ObjectPlacement", "Representation", "Tag", "PredefinedType"}));
    CHECK(ifc2x3().entity("IfcWall")->attributes().size() == 8);  // no PredefinedType before IFC4
    const auto& a = wall->attributes();
    CHECK(a[0].kind == AttributeKind::String && !a[0].optional);
    CHECK(a[1].kind == AttributeKind::Entity && a[1].optional);
    CHECK(a[8].kind == AttributeKind::Enumeration);
    // Counted from zero: GlobalId is 0, ObjectType 4 and ObjectPlacement 5. The result is an
    // optional, empty for an unknown name.
    CHECK(wall->attribute_index("ObjectPlacement") == std::optional<std::size_t>(5));
    CHECK(!wall->attribute_index("objectplacement"));  // attribute names are exact
}

// An attribute's kind is that of the value at the bottom: named types are resolved to what they
// are based on and lists to their elements, while the nesting is kept apart in aggregate_depth.
// UKnots is a list of parameter values, hence Real, and ControlPointsList is a list of lists,
// hence depth 2.
TEST(kinds_look_through_defined_types_and_aggregates) {
    const Entity* knots = ifc4().entity("IfcBSplineSurfaceWithKnots");
    const auto& a = knots->attributes();
    // The optional index is dereferenced without a test, so the names used here must exist in the
    // schema.
    CHECK(a[*knots->attribute_index("UClosed")].kind == AttributeKind::Logical);
    CHECK(a[*knots->attribute_index("ControlPointsList")].aggregate_depth == 2);
    CHECK(a[*knots->attribute_index("UKnots")].kind == AttributeKind::Real);
    const Entity* faces = ifc4().entity("IfcTriangulatedFaceSet");
    CHECK(faces->attributes()[*faces->attribute_index("Closed")].kind == AttributeKind::Boolean);
    const Entity* single = ifc4().entity("IfcPropertySingleValue");
    // Index 2 is NominalValue, after the inherited Name and Description.
    CHECK(single->attributes()[2].kind == AttributeKind::Select);
}

// A subcontext takes attributes 2 to 5 from its parent context, and STEP records write such values
// as *. They still occupy their positions, which is why its own ParentContext comes at index 6 and
// is not derived.
TEST(derived_redeclarations) {
    const auto& a = ifc4().entity("IfcGeometricRepresentationSubContext")->attributes();
    CHECK(!a[0].derived && !a[1].derived && a[2].derived && a[5].derived && !a[6].derived);
    // The same attribute is an ordinary one on the supertype, so the flag must belong to each
    // entity's own list and not to a shared attribute.
    CHECK(!ifc4().entity("IfcGeometricRepresentationContext")->attributes()[2].derived);
}

// An inverse holds the relationship entity and the index of the attribute there that points back.
// An upper bound of -1 stands for unbounded.
TEST(inverses_name_the_relating_attribute) {
    const Inverse* defined = ifc4().entity("IfcWall")->inverse("IsDefinedBy");
    CHECK(defined && defined->relating_entity->name() == "IfcRelDefinesByProperties");
    CHECK(defined && defined->relating_entity->attributes()[defined->relating_attribute].name == "RelatedObjects");
    CHECK(defined && defined->aggregation == Aggregation::Set && defined->upper == -1);
    // In IFC2X3 one inverse covers property sets and types alike, so it names the common supertype
    // IfcRelDefines, and IsTypedBy does not exist.
    const Inverse* old = ifc2x3().entity("IfcWall")->inverse("IsDefinedBy");
    CHECK(old && old->relating_entity->name() == "IfcRelDefines");
    CHECK(ifc2x3().entity("IfcWall")->inverse("IsTypedBy") == nullptr);
    const Inverse* decomposes = ifc4().entity("IfcSpace")->inverse("Decomposes");
    CHECK(decomposes && decomposes->upper == 1);
}

TEST(subtypes_and_is_a) {
    const Entity* element = ifc4().entity("IfcElement");
    CHECK(ifc4().entity("IfcWallStandardCase")->is_a(*element));
    // An entity counts as its own kind, and the next line checks that the relation does not run
    // from supertype to subtype.
    CHECK(element->is_a(*element));
    CHECK(!element->is_a(*ifc4().entity("IfcWall")));
    CHECK(!ifc4().entity("IfcSpace")->is_a(*element));
    bool lists_wall = false;
    for (const Entity* sub : ifc4().entity("IfcBuildingElement")->subtypes()) lists_wall |= sub->name() == "IfcWall";
    CHECK(lists_wall);
}

// Entity names match in any letter case, in contrast to attribute names. Comparing pointers shows
// that each spelling reaches the very same entity, not an equal copy.
TEST(lookup_ignores_letter_case) {
    const Entity* wall = ifc4().entity("IfcWall");
    CHECK(ifc4().entity("ifcwall") == wall && ifc4().entity("IFCWALL") == wall);
    CHECK(ifc4().entity("IfcWalls") == nullptr && ifc4().entity("") == nullptr);
    CHECK(ifc4().entity(ostrel_model::IfcType::parse("IFCWALL")) == wall);
    CHECK(ifc4().entity(ostrel_model::IfcType::parse("IFCPROPERTYSET")) == ifc4().entity("IfcPropertySet"));
    CHECK(ifc4().entity(ostrel_model::IfcType::parse("IFCWALLELEMENTEDCASE")) == ifc4().entity("IfcWallElementedCase"));
    CHECK(ifc4().entity(ostrel_model::IfcType::parse("IFCFOO")) == nullptr);
}

TEST(every_recognised_type_code_resolves_in_a_schema) {
    // Each recognised type code is an entity of at least one schema, except the strata of the
    // IFC4X3 drafts, which the published IFC4X3 replaced.
    for (std::size_t code = 0; code < static_cast<std::size_t>(ostrel_model::TypeCode::Unknown); ++code) {
        // Takes each code to its name and back through the parser, so the name table and the
        // parser are checked along with the schemas. The loop ends at Unknown, so only codes
        // numbered below it are covered.
        ostrel_model::IfcType type = ostrel_model::IfcType::parse(ostrel_model::type_code_name(static_cast<ostrel_model::TypeCode>(code)));
        std::string name = type.debug_name();
        if (name == "IfcSolidStratum" || name == "IfcVoidStratum" || name == "IfcWaterStratum") {
            CHECK(!ifc4x3().entity(type));
            continue;
        }
        bool found = ifc2x3().entity(type) || ifc4().entity(type) || ifc4x3().entity(type);
        // Printed because CHECK(found) reads the same for each code and would not tell which one
        // failed.
        if (!found) std::printf("not declared anywhere: %s\n", type.debug_name().c_str());
        CHECK(found);
    }
}

// Older IFC2X names go to IFC2X3, and only plain IFC4, in any letter case, is expected to give
// IFC4. Later releases such as IFC4X1, an empty identifier and one that is not IFC at all go to
// IFC4X3.
TEST(schema_chosen_from_the_identifier) {
    CHECK(schema_for_identifier("IFC2X3") == SchemaId::Ifc2x3);
    CHECK(schema_for_identifier("IFC2X_FINAL") == SchemaId::Ifc2x3);
    CHECK(schema_for_identifier("IFC2X2_FINAL") == SchemaId::Ifc2x3);
    CHECK(schema_for_identifier("IFC4") == SchemaId::Ifc4);
    CHECK(schema_for_identifier("ifc4") == SchemaId::Ifc4);
    CHECK(schema_for_identifier("IFC4X3_ADD2") == SchemaId::Ifc4x3);
    CHECK(schema_for_identifier("IFC4X3_RC3") == SchemaId::Ifc4x3);
    CHECK(schema_for_identifier("IFC4X1") == SchemaId::Ifc4x3);
    CHECK(schema_for_identifier("IFC5 (0.7)") == SchemaId::Ifc4x3);
    CHECK(schema_for_identifier("") == SchemaId::Ifc4x3);
    CHECK(schema_for_identifier("CONFIG_CONTROL_DESIGN") == SchemaId::Ifc4x3);
    CHECK(ifc2x3().name() == "IFC2X3" && ifc4().name() == "IFC4" && ifc4x3().name() == "IFC4X3");
}

}  // namespace

TEST_MAIN()
