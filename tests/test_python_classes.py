"""Values, texts and behaviour of the Python classes."""
import pytest

import ostrel
from conftest import step

WALL = "#5=IFCWALL('g',#2,$,'desc',.T.,(#7,#8),IFCLABEL('x'),3,2.5);"


def test_entity_attribute_access():
    e = ostrel.parse(step(WALL)).get(5)
    assert len(e) == 9
    assert (e.get(0), e.get(1), e.get(2), e.get(4), e.get_bool(4)) == ("g", 2, None, "T", True)
    assert e.get(5) == [7, 8] and e.get(6) == ("IFCLABEL", ["x"])
    assert (e.get_string(6), e.get_integer(7), e.get_float(7), e.get_float(8)) == ("x", 3, 3.0, 2.5)
    assert (e.get_integer(8), e.get_ref(5), e.get_ref(1), e.get(9)) == (None, None, 2, None)
    assert (e.get_enum(4), e.get_enum(0), e.get_string(4)) == ("T", None, None)
    assert (e.id, e.ifc_type, str(e), repr(e)) == (5, "IFCWALL", "#5 IFCWALL", "Entity(#5, type='IFCWALL')")


@pytest.mark.parametrize(
    "value, expected",
    [(".U.", None), ("'T'", None), (".t.", True), (".FALSE.", False), (".YES.", None), ("IFCBOOLEAN(.T.)", None)],
)
def test_get_bool(value, expected):
    assert ostrel.parse(step(f"#1=X({value});"))[1].get_bool(0) is expected


@pytest.mark.parametrize(
    "record, ifc_type, has_geometry, is_spatial",
    [
        ("#1=IFCWALL();", "IFCWALL", True, False),
        ("#1=ifcWallStandardCase();", "IFCWALLSTANDARDCASE", True, False),
        ("#1=IFCSPACE();", "IFCSPACE", False, True),
        ("#1=IFCPROPERTYSET();", "UNKNOWN", False, False),
        ("#1=IfcFoo();", "IfcFoo", False, False),
        ("#1=IFCLIGHTFIXTURE();", "IFCLIGHTFIXTURE", True, False),
        ("#1=IFCELEMENTASSEMBLY();", "IFCELEMENTASSEMBLY", False, False),
        ("#1=IFCFACILITYPART();", "UNKNOWN", False, True),
        ("#1=IFCROAD();", "UNKNOWN", False, False),
        ("#1=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM();", "UNKNOWN", False, False),
    ],
)
def test_entity_type_texts(record, ifc_type, has_geometry, is_spatial):
    e = ostrel.parse(step(record))[1]
    assert (e.ifc_type, e.has_geometry, e.is_spatial) == (ifc_type, has_geometry, is_spatial)
    assert e.attributes() == []


def test_type_names_are_recognised_with_full_unicode_case_mapping():
    model = ostrel.parse(step("#1=IFCWALL('w');", "#2=IFCRELASSIGNSTOGROUP('g');"))
    assert model.count_by_type("\u0131fcwall") == 1  # dotless i upper-cases to I
    assert model.count_by_type("ifcrela\u00dfignstogroup") == 1  # sharp s upper-cases to SS
    assert model.count_by_type("IFCWALLS") == 0 and model.count_by_type("IFCWAL") == 0


def test_model_texts_and_protocol():
    model = ostrel.parse("")
    assert len(model) == 0 and model.schema_version == ""
    assert str(model) == repr(model) == "IfcModel(schema='', entities=0, unit_scale=1)"
    assert model.metadata.file_description is None
    with pytest.raises(KeyError, match="Entity #999999 not found"):
        model[999999]
    assert 999999 not in model and model.get(999999) is None


@pytest.mark.parametrize(
    "units, text",
    [
        ("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);", "0.001"),
        ("#1=IFCCONVERSIONBASEDUNIT(*,.LENGTHUNIT.,'FOOT',#2);\n#2=IFCMEASUREWITHUNIT(0.3048,#3);\n"
         "#3=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);", "0.3048"),
        ("#1=IFCSIUNIT(*,.LENGTHUNIT.,.KILO.,.METRE.);", "1000"),
    ],
)
def test_model_str_unit_scale(units, text):
    model = ostrel.parse(step("#9=IFCPROJECT('p',$,'P',$,$,$,$,$,#8);", "#8=IFCUNITASSIGNMENT((#1));", units))
    assert str(model) == f"IfcModel(schema='IFC4', entities={len(model)}, unit_scale={text})"


def test_metadata_texts():
    md = ostrel.parse(step()).metadata
    assert str(md) == repr(md) == 'ModelMetadata(schema=\'IFC4\', system="Sys 2")'
    header = "HEADER;FILE_NAME('a','b',(),(),'p',$,'');FILE_SCHEMA(('IFC2X3'));ENDSEC;"
    assert str(ostrel.parse(header).metadata) == "ModelMetadata(schema='IFC2X3', system=\"\")"
    header = "HEADER;FILE_NAME('a','b',(),(),'p','say \"hi\"\\x','');ENDSEC;"
    assert str(ostrel.parse(header).metadata) == 'ModelMetadata(schema=\'\', system="say \\"hi\\"\\\\x")'
    assert str(ostrel.parse("").metadata) == "ModelMetadata(schema='', system=\"?\")"


PROPS = step(
    "#1=IFCWALL('g',$,'W',$,$,$,$,$,$);",
    "#2=IFCPROPERTYSINGLEVALUE('Width',$,IFCREAL(30.),$);",
    "#3=IFCPROPERTYSINGLEVALUE('Depth',$,IFCREAL(30.),#9);",
    "#4=IFCPROPERTYSET('s',$,'Pset_Test',$,(#2,#3));",
    "#5=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#4);",
    "#9=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
    "#10=IFCQUANTITYCOUNT('Doors',$,$,4.,$);",
    "#11=IFCQUANTITYAREA('Area',$,$,12.5,$);",
    "#12=IFCELEMENTQUANTITY('q',$,'Qto',$,$,(#10,#11));",
    "#13=IFCRELDEFINESBYPROPERTIES('r',$,$,$,(#1),#12);",
)


def test_property_and_set_texts():
    model = ostrel.parse(PROPS)
    (pset,) = model.property_sets(1)
    width, depth = pset.properties
    assert (str(width), repr(width), width.unit) == ("Width: 30", "Property('Width', '30')", None)
    assert (str(depth), repr(depth)) == ("Depth: 30 mm", "Property('Depth', '30', unit='mm')")
    assert str(pset) == repr(pset) == "PropertySet('Pset_Test', 2 properties)"
    assert len(pset) == len(pset.properties) == 2
    assert pset.get("Depth").unit == "mm" and pset.get("depth") is None
    assert pset.properties is not pset.properties


def test_quantity_texts():
    doors, area = ostrel.parse(PROPS).quantities(1)
    assert (doors.formatted(), str(doors), repr(doors)) == ("4", "Doors: 4", "Quantity('Doors', 4, unit='', type='Count')")
    assert (area.formatted(), str(area)) == ("12.5 m\u00b2", "Area: 12.5 m\u00b2")
    assert repr(area) == "Quantity('Area', 12.5, unit='m\u00b2', type='Area')"


def test_storey_and_node_texts():
    model = ostrel.parse(step(
        "#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);",
        "#2=IFCBUILDINGSTOREY('s',$,'Level 1',$,$,$,$,$,.ELEMENT.,3.5);",
        "#3=IFCBUILDINGSTOREY('t',$,'Pit',$,$,$,$,$,.ELEMENT.,-0.25);",
        "#4=IFCWALL('w',$,'W',$,$,$,$,$,$);",
        "#5=IFCRELAGGREGATES('a',$,$,$,#1,(#2,#3));",
        "#6=IFCRELCONTAINEDINSPATIALSTRUCTURE('c',$,$,$,(#4),#2);",
    ))
    pit, level = model.storeys()
    assert str(level) == "'Level 1' at 3.50m (1 elements)"
    assert repr(level) == "StoreyInfo(#2, name='Level 1', elevation=3.50, elements=1)"
    assert str(pit) == "'Pit' at -0.25m (0 elements)"
    tree = model.spatial_tree()
    assert str(tree.children[0]) == "Storey 'Level 1' (IfcBuildingStorey)"
    assert repr(tree) == "SpatialNode(#1, type='Project', name='P', children=2)"
    assert tree.find(4).name == "W" and tree.find(99) is None
    assert tree.element_ids() == [4] and tree.children[1].element_count() == 0
    again = model.spatial_tree()
    assert again is not tree and again.children[0].children[0].id == 4
    del model
    assert tree.children[0].children[0].entity_type == "IfcWall"


def test_parse_with_progress_reports_every_phase():
    calls = []
    model = ostrel.IfcModel.parse_with_progress(PROPS, lambda phase, p: calls.append((phase, p)))
    assert calls == [("Scanning entities", 0.0), ("Building index", 20.0), ("Indexing types", 40.0),
                     ("Extracting units", 50.0), ("Building property index", 60.0),
                     ("Building spatial structure", 70.0), ("Processing metadata", 90.0), ("Complete", 100.0)]
    assert all(type(p) is float for _, p in calls)
    assert len(model) == 10


def test_progress_callback_errors_are_swallowed():
    seen = []

    def bad(phase, progress):
        seen.append(phase)
        raise RuntimeError("boom")

    model = ostrel.IfcModel.parse_with_progress(PROPS, bad)
    assert len(seen) == 8 and len(model) == 10


@pytest.mark.parametrize("callback", ["not callable", None, 3])
def test_progress_callback_must_be_callable(callback):
    with pytest.raises(TypeError, match="^argument 'callback': '.*' object is not callable$"):
        ostrel.IfcModel.parse_with_progress(PROPS, callback)


def test_keyboard_interrupt_in_callback_is_raised_after_the_parse():
    seen = []

    def interrupt(phase, progress):
        seen.append(phase)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        ostrel.IfcModel.parse_with_progress(PROPS, interrupt)
    assert len(seen) == 8  # the parse ran to its end first
