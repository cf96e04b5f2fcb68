"""Schema-aware access: by_type with subtypes, attributes and inverses by name, is_a, get_info,
entity identity, get_container, and the specified Entity members left as they were."""
import json
import pickle

import pytest

import ostrel
from conftest import HEADER, IFCX_DIR, step


def header(schema):
    return HEADER.replace("FILE_SCHEMA(('IFC4'));", f"FILE_SCHEMA(('{schema}'));")


BUILDING = [
    "#1=IFCPROJECT('p',$,'Proj',$,$,$,$,$,$);",
    "#2=IFCBUILDINGSTOREY('s',$,'Level 1',$,$,$,$,$,.ELEMENT.,3.5);",
    "#3=IFCRELAGGREGATES('ra',$,$,$,#1,(#2));",
    "#10=IFCWALL('w1',$,'T\\X2\\00FC\\X0\\r',$,$,#11,$,$,.STANDARD.);",
    "#11=IFCLOCALPLACEMENT($,#12);",
    "#12=IFCAXIS2PLACEMENT3D(#13,$,$);",
    "#13=IFCCARTESIANPOINT((0.,1.5,-2.));",
    "#14=IFCWALLSTANDARDCASE('w2',$,'it''s',$,$,$,$,$,$);",
    "#15=IFCSLAB('s1',$,'Slab',$,$,$,$,$,.FLOOR.);",
    "#16=IFCWALLELEMENTEDCASE('w3',$,'E',$,$,$,$,$,$);",
    "#17=IFCFOO('x');",
    "#20=IFCRELCONTAINEDINSPATIALSTRUCTURE('rc',$,$,$,(#10,#14,#16),#2);",
    "#30=IFCWALLTYPE('t',$,'WT',$,$,$,$,$,$,.STANDARD.);",
    "#31=IFCRELDEFINESBYTYPE('rt',$,$,$,(#10),#30);",
    "#40=IFCPROPERTYSET('ps',$,'Pset_WallCommon',$,(#41));",
    "#41=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.T.),$);",
    "#42=IFCRELDEFINESBYPROPERTIES('rp',$,$,$,(#10,#14),#40);",
]


@pytest.fixture(scope="module")
def model():
    return ostrel.parse(step(*BUILDING))


def ids(entities):
    return [e.id for e in entities]


@pytest.mark.parametrize(
    "name, include_subtypes, expected",
    [
        ("IfcWall", True, [10, 14, 16]),
        ("ifcwall", True, [10, 14, 16]),
        ("IFCWALL", False, [10]),
        ("IfcWallStandardCase", True, [14]),
        ("IfcWallElementedCase", True, [16]),  # a type without a type code of its own
        ("IfcBuildingElement", True, [10, 14, 15, 16]),  # abstract supertypes
        ("IfcElement", True, [10, 14, 15, 16]),
        ("IfcProduct", True, [2, 10, 14, 15, 16]),
        ("IfcRelationship", True, [3, 20, 31, 42]),
        ("IfcBuildingElement", False, []),
        ("IfcDoor", True, []),
        ("IfcFoo", True, [17]),  # not in the schema: the type as written, any letter case
        ("ifcfoo", False, [17]),
        ("IfcBar", True, []),
    ],
)
def test_by_type(model, name, include_subtypes, expected):
    assert ids(model.by_type(name, include_subtypes=include_subtypes)) == expected


@pytest.mark.parametrize(
    "schema, name, expected",
    [
        ("IFC2X3", "IfcBuildingElement", [10, 14]),
        ("IFC2X3", "IfcBuiltElement", []),
        ("IFC4X3_ADD2", "IfcBuiltElement", [10, 14]),
        ("IFC4X3_ADD2", "IfcBuildingElement", []),
    ],
)
def test_by_type_follows_the_files_schema(schema, name, expected):
    m = ostrel.parse(step("#10=IFCWALL('a',$,$,$,$,$,$,$);", "#14=IFCWALLSTANDARDCASE('b',$,$,$,$,$,$,$);",
                          header=header(schema)))
    assert ids(m.by_type(name)) == expected


@pytest.mark.parametrize(
    "identifier, schema",
    [("IFC2X3", "IFC2X3"), ("IFC2X_FINAL", "IFC2X3"), ("IFC4", "IFC4"), ("IFC4X3_ADD2", "IFC4X3"),
     ("IFC4X3_RC3", "IFC4X3"), ("IFC4X1", "IFC4X3"), ("SOMETHING_ELSE", "IFC4X3")],
)
def test_schema_chosen_from_file_schema(identifier, schema):
    assert ostrel.parse(step(header=header(identifier))).schema == schema


@pytest.mark.parametrize(
    "entity, attribute, expected",
    [
        (10, "GlobalId", "w1"),
        (10, "Name", "T\u00fcr"),  # decoded
        (14, "Name", "it's"),
        (10, "Description", None),
        (10, "PredefinedType", "STANDARD"),  # enumerations as text
        (13, "Coordinates", (0.0, 1.5, -2.0)),  # lists as tuples
        (2, "Elevation", 3.5),
        (14, "PredefinedType", None),
    ],
)
def test_attribute_values_by_name(model, entity, attribute, expected):
    value = getattr(model[entity], attribute)
    assert value == expected and type(value) is type(expected)


def test_references_come_back_as_entities(model):
    placement = model[10].ObjectPlacement
    assert isinstance(placement, ostrel.Entity) and placement.id == 11
    assert placement.RelativePlacement.Location.Coordinates == (0.0, 1.5, -2.0)
    assert ids(model[20].RelatedElements) == [10, 14, 16]


@pytest.mark.parametrize(
    "record, attribute, expected",
    [
        ("#1=IFCBSPLINECURVEWITHKNOTS(1,(#2,#3),.UNSPECIFIED.,.U.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);", "ClosedCurve", None),
        ("#1=IFCBSPLINECURVEWITHKNOTS(1,(#2,#3),.UNSPECIFIED.,.T.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);", "ClosedCurve", True),
        ("#1=IFCBSPLINECURVEWITHKNOTS(1,(#2,#3),.UNSPECIFIED.,.U.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);", "SelfIntersect", False),
        ("#1=IFCTRIANGULATEDFACESET(#2,$,.T.,((1,2,3)),$);", "Closed", True),
        ("#1=IFCTRIANGULATEDFACESET(#2,$,.F.,((1,2,3)),$);", "CoordIndex", ((1, 2, 3),)),
        ("#1=IFCPROPERTYSINGLEVALUE('p',$,IFCLOGICAL(.U.),$);", "NominalValue", None),
        ("#1=IFCPROPERTYSINGLEVALUE('p',$,IFCBOOLEAN(.F.),$);", "NominalValue", False),
        ("#1=IFCPROPERTYSINGLEVALUE('p',$,IFCLABEL('\\X\\E9t\\X\\E9'),$);", "NominalValue", "\u00e9t\u00e9"),
        ("#1=IFCPROPERTYSINGLEVALUE('p',$,IFCINTEGER(7),$);", "NominalValue", 7),
        ("#1=IFCWALL('g',$);", "Name", None),  # a short record: the missing attributes read None
    ],
)
def test_logicals_booleans_typed_values_and_short_records(record, attribute, expected):
    value = getattr(ostrel.parse(step(record))[1], attribute)
    assert value == expected and type(value) is type(expected)


@pytest.mark.parametrize(
    "entity, inverse, expected",
    [
        (10, "IsDefinedBy", [42]),
        (10, "IsTypedBy", [31]),
        (14, "IsTypedBy", []),
        (10, "ContainedInStructure", [20]),
        (2, "Decomposes", [3]),
        (1, "IsDecomposedBy", [3]),
        (30, "Types", [31]),
        (40, "DefinesOccurrence", [42]),
        (10, "HasOpenings", []),
        (13, "LayerAssignment", []),
    ],
)
def test_inverse_attributes(model, entity, inverse, expected):
    value = getattr(model[entity], inverse)
    assert isinstance(value, tuple) and ids(value) == expected


def test_inverses_in_ifc2x3_go_through_the_older_relationships():
    m = ostrel.parse(step("#10=IFCWALL('w',$,$,$,$,$,$,$);", "#30=IFCWALLTYPE('t',$,'WT',$,$,$,$,$,$,.STANDARD.);",
                          "#31=IFCRELDEFINESBYTYPE('rt',$,$,$,(#10),#30);",
                          "#40=IFCPROPERTYSET('ps',$,'P',$,());", "#42=IFCRELDEFINESBYPROPERTIES('rp',$,$,$,(#10),#40);",
                          header=header("IFC2X3")))
    assert ids(m[10].IsDefinedBy) == [31, 42]
    with pytest.raises(AttributeError):
        m[10].IsTypedBy


def test_unknown_names_raise_attribute_error_naming_the_type(model):
    with pytest.raises(AttributeError, match=r"IfcWall entity #10 has no attribute 'Foo'"):
        model[10].Foo
    with pytest.raises(AttributeError, match="name"):
        model[10].name  # attribute names are exact
    with pytest.raises(AttributeError, match=r"IFCFOO entity #17 has no attribute 'Name' \(IFC4 does not declare"):
        model[17].Name
    assert getattr(model[10], "Foo", "default") == "default"
    assert not hasattr(model[10], "__array_interface__")


def test_is_a(model):
    wall, standard_case, unknown = model[10], model[14], model[17]
    assert wall.is_a() == "IfcWall" and standard_case.is_a() == "IfcWallStandardCase" and unknown.is_a() == "IFCFOO"
    assert standard_case.is_a("IfcWall") and standard_case.is_a("ifcbuildingelement") and standard_case.is_a("IfcRoot")
    assert not wall.is_a("IfcWallStandardCase") and not wall.is_a("IfcSlab")
    assert unknown.is_a("IfcFoo") and not unknown.is_a("IfcRoot")
    with pytest.raises(TypeError):
        wall.is_a(3)


def test_get_info(model):
    info = model[10].get_info()
    assert list(info) == ["id", "type", "GlobalId", "OwnerHistory", "Name", "Description", "ObjectType",
                          "ObjectPlacement", "Representation", "Tag", "PredefinedType"]
    assert info["id"] == 10 and info["type"] == "IfcWall" and info["Name"] == "T\u00fcr"
    assert info["ObjectPlacement"] == model[11]
    assert model[17].get_info() == {"id": 17, "type": "IFCFOO"}


def test_dir_lists_attribute_and_inverse_names(model):
    names = dir(model[10])
    assert {"GlobalId", "Name", "PredefinedType", "IsDefinedBy", "ContainedInStructure", "is_a", "get_info"} <= set(names)


def test_entities_compare_by_model_and_id(model):
    assert model[10] == model.get(10) and hash(model[10]) == hash(model.get(10))
    assert model[10] != model[14]
    assert len({model[10], model[10], model[14]}) == 2
    other = ostrel.parse(step(*BUILDING))
    assert other[10] != model[10]
    assert model[10] != 10


def test_id_is_an_int_that_can_be_called(model):
    wall = model[10]
    assert wall.id == 10 and wall.id() == 10 and isinstance(wall.id, int) and type(wall.id()) is int
    assert json.dumps(wall.id) == "10" and pickle.loads(pickle.dumps(wall.id)) == 10
    assert ostrel.Entity.id.__doc__ == "Entity ID number"


def test_specified_members_keep_their_behaviour(model):
    wall = model[14]
    assert wall.ifc_type == "IFCWALLSTANDARDCASE" and str(wall) == "#14 IFCWALLSTANDARDCASE"
    assert repr(model[40]) == "Entity(#40, type='UNKNOWN')"
    assert model[10].get(2) == "T\\X2\\00FC\\X0\\r" and model[14].get_string(2) == "it''s"  # raw text
    assert model[10].get(5) == 11 and len(model[10]) == 9


def test_entities_keep_their_model_alive():
    wall = ostrel.parse(step(*BUILDING))[10]
    import gc

    gc.collect()
    assert wall.ObjectPlacement.id == 11 and ids(wall.IsDefinedBy) == [42]


@pytest.mark.parametrize(
    "records, element, expected",
    [
        (BUILDING, 10, 2),
        (BUILDING, 15, None),
        # a part of an assembly that a storey contains
        (BUILDING + ["#60=IFCELEMENTASSEMBLY('a',$,$,$,$,$,$,$,$,$);", "#61=IFCBEAM('b',$,$,$,$,$,$,$,$);",
                     "#62=IFCRELAGGREGATES('r',$,$,$,#60,(#61));",
                     "#63=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#60),#2);"], 61, 2),
        # a window in an opening of a contained wall
        (BUILDING + ["#70=IFCOPENINGELEMENT('o',$,$,$,$,$,$,$,$);", "#71=IFCRELVOIDSELEMENT('v',$,$,$,#14,#70);",
                     "#72=IFCWINDOW('w',$,$,$,$,$,$,$,$,$,$,$,$);", "#73=IFCRELFILLSELEMENT('f',$,$,$,#70,#72);"], 72, 2),
        # two elements each the part of the other: no container, and no endless walk
        (["#1=IFCBEAM('a',$,$,$,$,$,$,$,$);", "#2=IFCBEAM('b',$,$,$,$,$,$,$,$);",
          "#3=IFCRELAGGREGATES('r',$,$,$,#1,(#2));", "#4=IFCRELAGGREGATES('s',$,$,$,#2,(#1));"], 1, None),
    ],
)
def test_get_container(records, element, expected):
    m = ostrel.parse(step(*records))
    container = ostrel.get_container(m[element])
    assert (container.id if container is not None else None) == expected


def test_get_container_rejects_other_objects():
    with pytest.raises(TypeError, match="expects an Entity"):
        ostrel.get_container(10)


def test_by_type_argument_errors(model):
    with pytest.raises(TypeError):
        model.by_type(5)
    with pytest.raises(TypeError):
        model.by_type("IfcWall", include_subtypes=1)


IFCX_WALL = {
    "header": {"id": "doc", "ifcxVersion": "1.0", "dataVersion": "2", "author": "me", "timestamp": "now"},
    "data": [
        {"path": "p", "children": {"s": "storey"}, "attributes": {"bsi::ifc::class": {"code": "IfcProject"}}},
        {"path": "storey", "children": {"w": "wall"},
         "attributes": {"bsi::ifc::class": {"code": "IfcBuildingStorey"}, "bsi::ifc::prop::Name": "L1"}},
        {"path": "wall", "attributes": {"bsi::ifc::class": {"code": "IfcWallStandardCase"}, "bsi::ifc::prop::Name": "W",
                                         "bsi::ifc::prop::Tag": "T-1", "bsi::ifc::prop::IsExternal": True}},
    ],
}


def test_ifcx_models_answer_by_name_from_their_attributes():
    m = ostrel.parse_auto(json.dumps(IFCX_WALL))
    assert m.schema == "IFC4X3"
    (wall,) = m.by_type("IfcWall")
    assert wall.is_a() == "IfcWallStandardCase" and wall.is_a("IfcElement")
    assert (wall.GlobalId, wall.Name, wall.Tag, wall.Description) == ("wall", "W", "T-1", None)
    assert wall.IsDefinedBy == ()
    assert ostrel.get_container(wall).Name == "L1"
    with pytest.raises(AttributeError):
        wall.IsExternal


@pytest.mark.skipif(not (IFCX_DIR / "hello_wall.ifcx").is_file(), reason=f"IFCX fixtures not found at {IFCX_DIR}")
def test_real_ifcx_file_by_type():
    m = ostrel.from_file(str(IFCX_DIR / "hello_wall.ifcx"))
    walls = m.by_type("IfcWall")
    assert walls and all(w.is_a("IfcWall") for w in walls)
    assert all(isinstance(w.GlobalId, str) for w in m.by_type("IfcProduct"))


def test_type_names_beyond_ascii_are_read_whole():
    # The record index reads type names up to their first non-ASCII letter; entities reached
    # by reference or by type still carry the whole name.
    m = ostrel.parse(step("#1=IFCWALLÄ('x');", "#2=IFCLOCALPLACEMENT(#1,$);", "#3=IFCWALL('w',$,$,$,$,#2,$,$,$);"))
    assert m[2].PlacementRelTo.is_a() == "IFCWALLÄ"
    assert m[3].ObjectPlacement.PlacementRelTo.get_info() == {"id": 1, "type": "IFCWALLÄ"}
    assert [(e.id(), e.is_a()) for e in m.by_type("IfcWall")] == [(1, "IFCWALLÄ"), (3, "IfcWall")]
