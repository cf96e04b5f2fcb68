"""get_psets: type sets first and overridden property by property, quantity sets under their own
names, the psets_only / qtos_only / should_inherit flags, typed values of every property kind,
predefined sets, materials, IFCX models, and agreement with IfcOpenShell on real files."""
import json

import pytest

import ostrel
from conftest import HEADER, requires_step_fixtures, step, step_files

WALL = [
    "#10=IFCWALL('w1',$,'W',$,$,$,$,$,.STANDARD.);",
    "#14=IFCWALL('w2',$,'V',$,$,$,$,$,$);",
    "#30=IFCWALLTYPE('t',$,'WT',$,$,(#40,#44),$,$,$,.STANDARD.);",
    "#31=IFCRELDEFINESBYTYPE('rt',$,$,$,(#10),#30);",
    "#40=IFCPROPERTYSET('ps1',$,'Pset_WallCommon',$,(#41,#42,#43));",
    "#41=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.F.),$);",
    "#42=IFCPROPERTYSINGLEVALUE('FireRating',$,IFCLABEL('REI 30'),$);",
    "#43=IFCPROPERTYSINGLEVALUE('LoadBearing',$,IFCLOGICAL(.U.),$);",
    "#44=IFCELEMENTQUANTITY('tq',$,'Qto_Type',$,$,(#45));",
    "#45=IFCQUANTITYVOLUME('Volume',$,$,2.5,$);",
    "#50=IFCPROPERTYSET('ps2',$,'Pset_WallCommon',$,(#51));",
    "#51=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.T.),$);",
    "#52=IFCRELDEFINESBYPROPERTIES('rp',$,$,$,(#10),#50);",
    "#60=IFCELEMENTQUANTITY('q',$,'Qto_WallBaseQuantities',$,$,(#61,#62));",
    "#61=IFCQUANTITYLENGTH('Length',$,$,4.5,$);",
    "#62=IFCQUANTITYCOUNT('Count',$,$,3,$);",
    "#63=IFCRELDEFINESBYPROPERTIES('rq',$,$,$,(#10),#60);",
    "#70=IFCPROPERTYENUMERATEDVALUE('Status',$,(IFCLABEL('NEW'),IFCLABEL('EXISTING')),$);",
    "#71=IFCPROPERTYLISTVALUE('Sizes',$,(IFCINTEGER(1),IFCINTEGER(2)),$);",
    "#72=IFCPROPERTYBOUNDEDVALUE('Range',$,IFCREAL(10.),IFCREAL(1.),$,$);",
    "#73=IFCPROPERTYTABLEVALUE('Table',$,(IFCREAL(1.),IFCREAL(2.)),(IFCREAL(10.),IFCREAL(20.)),$,$,$,.LINEAR.);",
    "#74=IFCCOMPLEXPROPERTY('Complex',$,'Usage',(#75));",
    "#75=IFCPROPERTYSINGLEVALUE('Inner',$,IFCTEXT('\\X2\\00C4\\X0\\'),$);",
    "#76=IFCPROPERTYENUMERATEDVALUE('Empty',$,(),$);",
    "#77=IFCPROPERTYSINGLEVALUE('Unset',$,$,$);",
    "#78=IFCPROPERTYREFERENCEVALUE('Ref',$,$,#10);",
    "#79=IFCPROPERTYSET('ps3',$,'Pset_Kinds',$,(#70,#71,#72,#73,#74,#76,#77,#78));",
    "#80=IFCRELDEFINESBYPROPERTIES('rk',$,$,$,(#14),#79);",
]


@pytest.fixture(scope="module")
def model():
    return ostrel.parse(step(*WALL))


def test_type_sets_first_then_overridden_property_by_property(model):
    psets = ostrel.get_psets(model[10])
    assert list(psets) == ["Pset_WallCommon", "Qto_Type", "Qto_WallBaseQuantities"]
    assert psets["Pset_WallCommon"] == {"IsExternal": True, "FireRating": "REI 30", "LoadBearing": None, "id": 50}
    assert list(psets["Pset_WallCommon"]) == ["IsExternal", "FireRating", "LoadBearing", "id"]
    assert psets["Qto_Type"] == {"Volume": 2.5, "id": 44}
    assert psets["Qto_WallBaseQuantities"] == {"Length": 4.5, "Count": 3, "id": 60}
    assert type(psets["Qto_WallBaseQuantities"]["Count"]) is int


@pytest.mark.parametrize(
    "flags, expected",
    [
        ({"psets_only": True}, {"Pset_WallCommon": {"IsExternal": True, "FireRating": "REI 30", "LoadBearing": None, "id": 50}}),
        ({"qtos_only": True}, {"Qto_Type": {"Volume": 2.5, "id": 44}, "Qto_WallBaseQuantities": {"Length": 4.5, "Count": 3, "id": 60}}),
        ({"should_inherit": False}, {"Pset_WallCommon": {"IsExternal": True, "id": 50},
                                     "Qto_WallBaseQuantities": {"Length": 4.5, "Count": 3, "id": 60}}),
        ({"psets_only": True, "qtos_only": True}, {}),
    ],
)
def test_flags(model, flags, expected):
    assert ostrel.get_psets(model[10], **flags) == expected
    assert model.get_psets(10, **flags) == expected


def test_type_objects_answer_their_own_sets(model):
    assert ostrel.get_psets(model[30]) == {
        "Pset_WallCommon": {"IsExternal": False, "FireRating": "REI 30", "LoadBearing": None, "id": 40},
        "Qto_Type": {"Volume": 2.5, "id": 44},
    }


def test_typed_values_of_every_property_kind(model):
    kinds = ostrel.get_psets(model[14])["Pset_Kinds"]
    assert kinds["Status"] == ["NEW", "EXISTING"] and kinds["Sizes"] == [1, 2]
    assert kinds["Range"] == {"id": 72, "type": "IfcPropertyBoundedValue", "Name": "Range", "Description": None,
                              "UpperBoundValue": 10.0, "LowerBoundValue": 1.0, "SetPointValue": None}
    assert kinds["Table"] == {"id": 73, "type": "IfcPropertyTableValue", "Name": "Table", "Description": None,
                              "DefiningValues": (1.0, 2.0), "DefinedValues": (10.0, 20.0), "Expression": None,
                              "DefiningUnit": None, "DefinedUnit": None, "CurveInterpolation": "LINEAR"}
    assert kinds["Complex"] == {"id": 74, "type": "IfcComplexProperty", "UsageName": "Usage", "properties": {"Inner": "\u00c4"}}
    assert kinds["Empty"] is None and kinds["Unset"] is None
    assert "Ref" not in kinds  # reference values are not property values
    assert kinds["id"] == 79


@pytest.mark.parametrize("element", [13, 999, 41])
def test_elements_without_sets(model, element):
    assert model.get_psets(element) == {}


def test_argument_errors(model):
    with pytest.raises(TypeError, match="expects an Entity"):
        ostrel.get_psets(10)
    with pytest.raises(TypeError):
        ostrel.get_psets(model[10], psets_only=1)
    with pytest.raises(OverflowError):
        model.get_psets(-1)



@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "missing required argument 'element'"),
    ((None, True, False, True, 1), {}, "takes at most 4 arguments"),
    ((None,), {"foo": True}, "unexpected keyword argument 'foo'"),
    ((None,), {"element": None}, "multiple values for argument 'element'"),
    ((None,), {"qtos_only": 0}, "argument 'qtos_only'"),
])
def test_argument_matching_errors(model, args, kwargs, message):
    args = tuple(model[10] if a is None else a for a in args)
    kwargs = {k: model[10] if v is None else v for k, v in kwargs.items()}
    with pytest.raises(TypeError, match=message):
        ostrel.get_psets(*args, **kwargs)


def test_arguments_by_keyword(model):
    wall = model[10]
    assert ostrel.get_psets(wall) != ostrel.get_psets(wall, psets_only=True) != {}
    assert ostrel.get_psets(element=wall, should_inherit=True) == ostrel.get_psets(wall)
    assert ostrel.get_psets(wall, True, False) == ostrel.get_psets(wall, psets_only=True)

def test_ifc2x3_types_through_is_defined_by_and_predefined_sets():
    header = HEADER.replace("'IFC4'", "'IFC2X3'")
    m = ostrel.parse(step(
        "#10=IFCDOOR('d',$,'D',$,$,$,$,$,2.1,0.9);",
        "#30=IFCDOORSTYLE('t',$,'DS',$,$,(#40,#46),$,$,.SINGLE_SWING_LEFT.,.WOOD.,.F.,.F.);",
        "#31=IFCRELDEFINESBYTYPE('rt',$,$,$,(#10),#30);",
        "#40=IFCPROPERTYSET('ps',$,'Pset_DoorCommon',$,(#41));",
        "#41=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.T.),$);",
        "#46=IFCDOORLININGPROPERTIES('l',$,'Lining',$,0.05,$,$,$,$,$,$,$,$,$,$);",
        "#50=IFCMATERIAL('Oak');",
        "#51=IFCEXTENDEDMATERIALPROPERTIES(#50,(#52),$,'Wood');",
        "#52=IFCPROPERTYSINGLEVALUE('Density',$,IFCREAL(700.),$);",
        header=header))
    assert ostrel.get_psets(m[10]) == {"Pset_DoorCommon": {"IsExternal": True, "id": 40},
                                       "Lining": {"LiningDepth": 0.05, "id": 46}}
    # IFC2X3's lining properties are not predefined sets: psets_only leaves them out
    assert list(ostrel.get_psets(m[10], psets_only=True)) == ["Pset_DoorCommon"]
    assert ostrel.get_psets(m[50]) == {"Wood": {"Density": 700.0, "id": 51}}


def test_property_set_definition_sets_are_unpacked():
    m = ostrel.parse(step(
        "#10=IFCWALL('w',$,$,$,$,$,$,$,$);",
        "#40=IFCPROPERTYSET('a',$,'A',$,(#41));", "#41=IFCPROPERTYSINGLEVALUE('x',$,IFCINTEGER(1),$);",
        "#42=IFCPROPERTYSET('b',$,'B',$,(#43));", "#43=IFCPROPERTYSINGLEVALUE('y',$,IFCINTEGER(2),$);",
        "#44=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#10),IFCPROPERTYSETDEFINITIONSET((#40,#42)));",
        header=HEADER.replace("'IFC4'", "'IFC4X3_ADD2'")))
    assert ostrel.get_psets(m[10]) == {"A": {"x": 1, "id": 40}, "B": {"y": 2, "id": 42}}


def test_complex_values_that_contain_themselves_end():
    m = ostrel.parse(step(
        "#1=IFCWALL('w',$,'W',$,$,$,$,$,$);",
        "#2=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#3);", "#3=IFCPROPERTYSET('p',$,'Pset_X',$,(#4));",
        "#4=IFCCOMPLEXPROPERTY('Outer',$,'u',(#5));", "#5=IFCCOMPLEXPROPERTY('Inner',$,'v',(#4,#6));",
        "#6=IFCPROPERTYSINGLEVALUE('x',$,IFCINTEGER(1),$);",
        "#7=IFCRELDEFINESBYPROPERTIES('r2',$,$,$,(#1),#8);", "#8=IFCELEMENTQUANTITY('q',$,'Qto',$,$,(#9));",
        "#9=IFCPHYSICALCOMPLEXQUANTITY('Loop',$,(#9),'d',$,$);"))
    got = ostrel.get_psets(m[1])
    inner = {"id": 5, "type": "IfcComplexProperty", "UsageName": "v", "properties": {"x": 1}}
    assert got["Pset_X"] == {"Outer": {"id": 4, "type": "IfcComplexProperty", "UsageName": "u",
                                       "properties": {"Inner": inner}}, "id": 3}
    assert got["Qto"]["Loop"]["properties"] == {} and got["Qto"]["id"] == 8


def test_ifcx_sets_are_grouped_by_namespace():
    doc = {
        "header": {"id": "d", "ifcxVersion": "1", "dataVersion": "1", "author": "a", "timestamp": "t"},
        "data": [{"path": "w", "attributes": {
            "bsi::ifc::class": {"code": "IfcWall"}, "bsi::ifc::material": {"code": "WOOD"}, "usd::xform": {"m": 1},
            "bsi::ifc::prop::IsExternal": True, "bsi::ifc::prop::Volume": 2.5, "bsi::ifc::prop::Layers": [1, 2],
            "custom": {"a": None}}}],
    }
    m = ostrel.parse_auto(json.dumps(doc))
    (wall,) = m.by_type("IfcWall")
    assert ostrel.get_psets(wall) == {
        "bsi::ifc::prop": {"IsExternal": True, "Volume": 2.5, "Layers": [1, 2], "id": wall.id},
        "Properties": {"custom": {"a": None}, "id": wall.id},
    }
    assert ostrel.get_psets(wall, qtos_only=True) == {}


@requires_step_fixtures
@pytest.mark.parametrize("path", step_files(), ids=lambda p: p.name)
def test_agrees_with_ifcopenshell(path):
    ifcopenshell = pytest.importorskip("ifcopenshell")
    import sys

    from conftest import ROOT

    sys.path.insert(0, str(ROOT / "bench"))
    try:
        from crosscheck_schema import Report, check_attributes, check_psets, open_peer
    finally:
        sys.path.pop(0)
    peer, _ = open_peer(path)
    model = ostrel.from_file(str(path))
    report = Report()
    check_psets(model, peer, report)
    check_attributes(model, peer, report)
    assert report.lines == [], "\n".join(report.lines[:20])
    del ifcopenshell
