"""Colours of elements: styled items, material styles, colour maps and the defaults per type."""
import pytest

import ostrel
from conftest import STEP_DIR, requires_step_fixtures, step
from geometry_helpers import ORIGIN

BOX = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,3.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);")


def element(*records, kind="IFCBUILDINGELEMENTPROXY", items="#100"):
    """Element #1 with one body representation holding the given items, plus the records."""
    return ostrel.parse(step(
        *ORIGIN, *BOX,
        f"#1={kind}('g',$,'E',$,$,$,#2,$,$);",
        "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
        f"#3=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',({items}));",
        *records,
    ))


IFC4_SHADING = ("#200=IFCCOLOURRGB($,0.1,0.2,0.3);", "#201=IFCSURFACESTYLESHADING(#200,0.25);",
                "#202=IFCSURFACESTYLE('Glass',.BOTH.,(#201));")
IFC2X3_RENDERING = ("#200=IFCCOLOURRGB($,0.5,0.6,0.7);",
                    "#201=IFCSURFACESTYLERENDERING(#200,0.,$,$,$,$,IFCNORMALISEDRATIOMEASURE(0.5),$,.NOTDEFINED.);",
                    "#202=IFCSURFACESTYLE('Paint',.BOTH.,(#201));", "#203=IFCPRESENTATIONSTYLEASSIGNMENT((#202));")
MATERIAL_STYLE = ("#300=IFCMATERIAL('Brick',$,$);", "#301=IFCSTYLEDITEM($,(#202),$);",
                  "#302=IFCSTYLEDREPRESENTATION($,'Style','Material',(#301));",
                  "#303=IFCMATERIALDEFINITIONREPRESENTATION($,$,(#302),#300);")


@pytest.mark.parametrize("records, expected", [
    # IFC4: the surface style directly in Styles, shading with transparency
    ((*IFC4_SHADING, "#210=IFCSTYLEDITEM(#100,(#202),$);"), ((0.1, 0.2, 0.3, 0.75), "Glass")),
    # IFC2X3: through a presentation style assignment, rendering without transparency
    ((*IFC2X3_RENDERING, "#210=IFCSTYLEDITEM(#100,(#203),'Item');"), ((0.5, 0.6, 0.7, 1.0), "Paint")),
    # a style without a name takes the styled item's
    (("#200=IFCCOLOURRGB($,1.,0.,0.);", "#201=IFCSURFACESTYLESHADING(#200);", "#202=IFCSURFACESTYLE($,.BOTH.,(#201));",
      "#210=IFCSTYLEDITEM(#100,(#202),'Named');"), ((1.0, 0.0, 0.0, 1.0), "Named")),
    # names are decoded from STEP escapes
    (("#200=IFCCOLOURRGB($,1.,1.,1.);", "#201=IFCSURFACESTYLESHADING(#200);",
      "#202=IFCSURFACESTYLE('Farbe, wei\\S\\_ \\X2\\00E9\\X0\\',.BOTH.,(#201));",
      "#210=IFCSTYLEDITEM(#100,(#202),$);"), ((1.0, 1.0, 1.0, 1.0), "Farbe, weiß é")),
    # components out of range are clamped
    (("#200=IFCCOLOURRGB($,1.5,-0.5,0.5);", "#201=IFCSURFACESTYLESHADING(#200,2.);",
      "#202=IFCSURFACESTYLE('S',.BOTH.,(#201));", "#210=IFCSTYLEDITEM(#100,(#202),$);"), ((1.0, 0.0, 0.5, 0.0), "S")),
])
def test_styled_item(records, expected):
    got = element(*records).get_appearance(1)
    assert got == {"colour": pytest.approx(expected[0]), "name": expected[1], "source": "item"}


def test_style_on_an_item_inside_a_mapped_representation():
    m = element(
        *IFC4_SHADING, "#210=IFCSTYLEDITEM(#100,(#202),$);",
        "#110=IFCMAPPEDITEM(#111,#112);", "#111=IFCREPRESENTATIONMAP(#993,#113);",
        "#112=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#990,$,$);",
        "#113=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100));",
        items="#110",
    )
    assert m.get_appearance(1)["source"] == "item"
    assert m.get_appearance(1)["name"] == "Glass"


@pytest.mark.parametrize("association", [
    # the element's own material, through a layer set usage
    ("#310=IFCMATERIALLAYER(#300,0.2,$);", "#311=IFCMATERIALLAYERSET((#310),'Wall');",
     "#312=IFCMATERIALLAYERSETUSAGE(#311,.AXIS2.,.POSITIVE.,0.);",
     "#320=IFCRELASSOCIATESMATERIAL('r',$,$,$,(#1),#312);"),
    # the material of the element's type, through a constituent set
    ("#330=IFCBUILDINGELEMENTPROXYTYPE('t',$,'T',$,$,$,$,$,$,.NOTDEFINED.);",
     "#331=IFCRELDEFINESBYTYPE('d',$,$,$,(#1),#330);",
     "#310=IFCMATERIALCONSTITUENT('c',$,#300,$,$);", "#311=IFCMATERIALCONSTITUENTSET('s',$,(#310));",
     "#320=IFCRELASSOCIATESMATERIAL('r',$,$,$,(#330),#311);"),
    # a material list whose first material has no style
    ("#340=IFCMATERIAL('Plain',$,$);", "#311=IFCMATERIALLIST((#340,#300));",
     "#320=IFCRELASSOCIATESMATERIAL('r',$,$,$,(#1),#311);"),
])
def test_material_style(association):
    got = element(*IFC2X3_RENDERING, *MATERIAL_STYLE, *association).get_appearance(1)
    assert got == {"colour": pytest.approx((0.5, 0.6, 0.7, 1.0)), "name": "Paint", "source": "material"}


def test_item_style_wins_over_material_and_own_material_over_type():
    m = element(
        *IFC2X3_RENDERING, *MATERIAL_STYLE,
        "#320=IFCRELASSOCIATESMATERIAL('r',$,$,$,(#1),#300);",
        "#400=IFCCOLOURRGB($,0.,0.,1.);", "#401=IFCSURFACESTYLESHADING(#400);",
        "#402=IFCSURFACESTYLE('Blue',.BOTH.,(#401));", "#410=IFCSTYLEDITEM(#100,(#402),$);",
    )
    assert m.get_appearance(1)["name"] == "Blue"


def test_colour_map_gives_its_most_used_colour_and_reads_byte_components():
    m = element(
        "#120=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(0.,0.,1.)));",
        "#121=IFCTRIANGULATEDFACESET(#120,$,.T.,((1,2,3),(1,2,4),(1,3,4),(2,3,4)),$);",
        "#122=IFCCOLOURRGBLIST(((255.,0.,0.),(0.,128.,0.)));",
        "#123=IFCINDEXEDCOLOURMAP(#121,0.5,#122,(1,2,2,2));",
        items="#121",
    )
    got = m.get_appearance(1)
    assert got["colour"] == pytest.approx((0.0, 128 / 255, 0.0, 0.5))
    assert got["source"] == "item"


@pytest.mark.parametrize("kind, alpha", [("IFCWINDOW", True), ("IFCWALL", False), ("IFCFOOBAR", False)])
def test_default_by_type(kind, alpha):
    got = element(kind=kind).get_appearance(1)
    assert got["source"] == "default" and got["name"] is None
    assert (got["colour"][3] < 1.0) == alpha
    assert all(0.0 <= c <= 1.0 for c in got["colour"])


def test_defaults_tell_types_apart():
    colours = {kind: element(kind=kind).get_appearance(1)["colour"] for kind in ("IFCWALL", "IFCDOOR", "IFCFOOBAR")}
    assert len(set(colours.values())) == 3


@pytest.mark.parametrize("records", [
    # colour reference that does not resolve, style list that is not a list, style of another kind
    ("#202=IFCSURFACESTYLE('S',.BOTH.,(#201));", "#201=IFCSURFACESTYLESHADING(#999);", "#210=IFCSTYLEDITEM(#100,(#202),$);"),
    ("#210=IFCSTYLEDITEM(#100,$,$);",),
    ("#200=IFCCURVESTYLE('C',$,$,$,$);", "#210=IFCSTYLEDITEM(#100,(#200),$);"),
    # a material structure that refers back to itself
    ("#310=IFCMATERIALLAYERSET((#311),'L');", "#311=IFCMATERIALLAYER(#310,0.1,$);",
     "#320=IFCRELASSOCIATESMATERIAL('r',$,$,$,(#1),#310);", *MATERIAL_STYLE),
    # a mapped representation that maps itself
    ("#110=IFCMAPPEDITEM(#111,$);", "#111=IFCREPRESENTATIONMAP(#993,#3);"),
])
def test_broken_styles_fall_back_without_error(records):
    assert element(*records, items="#100,#110").get_appearance(1)["source"] == "default"


def test_ids_without_element():
    m = element()
    assert m.get_appearance(999999) is None
    assert m.get_appearance(100)["source"] == "default"  # any entity has a look, even without shape
    with pytest.raises(TypeError, match="'id'"):
        m.get_appearance("1")
    with pytest.raises(OverflowError, match="'id'"):
        m.get_appearance(-1)


@requires_step_fixtures
@pytest.mark.parametrize("name, element_id, colour, style, source", [
    ("tessellation_colours_gg.ifc", 300, (1.0, 0.0, 0.0, 1.0), None, "item"),
    ("archicad2018_ifc4_walls.ifc", 230, (0.780392156863, 0.76862745098, 0.639215686275, 1.0), "Paint - Sand Beige",
     "material"),
    ("revit2014_window_ft.ifc", 145, (0.501960784313725,) * 3 + (1.0,), "Default Wall", "item"),
    ("hello_wall_bonsai.ifc", 1262, (0.0429765619337559,) * 3 + (1.0,), "Frame", "item"),
])
def test_real_files(name, element_id, colour, style, source):
    got = ostrel.from_file(str(STEP_DIR / name)).get_appearance(element_id)
    assert got == {"colour": pytest.approx(colour), "name": style, "source": source}


def test_item_argument_picks_the_look_of_one_part():
    m = element(
        *IFC2X3_RENDERING, *MATERIAL_STYLE, "#320=IFCRELASSOCIATESMATERIAL('r',$,$,$,(#1),#300);",
        "#110=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);",
        "#400=IFCCOLOURRGB($,0.,0.,1.);", "#401=IFCSURFACESTYLESHADING(#400);",
        "#402=IFCSURFACESTYLE('Blue',.BOTH.,(#401));", "#410=IFCSTYLEDITEM(#100,(#402),$);",
        items="#100,#110",
    )
    assert m.get_appearance(1, item=100)["name"] == "Blue"
    assert m.get_appearance(1, item=110) == {"colour": pytest.approx((0.5, 0.6, 0.7, 1.0)), "name": "Paint",
                                             "source": "material"}
    assert m.get_appearance(1, item=[110, 100])["name"] == "Blue"  # the first styled candidate
    assert m.get_appearance(1, item=[])["source"] == "material"
    assert m.get_appearance(1, item=999999)["source"] == "material"
    assert element().get_appearance(1, item=100)["source"] == "default"
    with pytest.raises(TypeError, match="'item'"):
        m.get_appearance(1, item="100")
    with pytest.raises(OverflowError, match="'item'"):
        m.get_appearance(1, item=-5)
