"""Boolean results (IfcBooleanResult, IfcBooleanClippingResult, half-spaces, IfcCsgSolid) and
openings cut from the elements they void (GeometrySettings(openings=True))."""
import math

import pytest

import ostrel
from conftest import step
from geometry_helpers import ORIGIN, area, bbox, check_mesh, closed, mesh_of, triangle_normal, volume, wrong_facing

# A box x, y in [-1, 1], z in [0, 1] (#100), and the same box moved by +1 along x (#110).
BOX = ("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);")
SHIFTED_BOX = ("#110=IFCEXTRUDEDAREASOLID(#101,#111,#991,1.);", "#111=IFCAXIS2PLACEMENT3D(#112,$,$);",
               "#112=IFCCARTESIANPOINT((1.,0.,0.));")
# The plane x + z = 0.75 (its normal (1, 0, 1)).
INCLINED_PLANE = ("#120=IFCPLANE(#121);", "#121=IFCAXIS2PLACEMENT3D(#122,#123,$);", "#122=IFCCARTESIANPOINT((0.,0.,0.75));",
                  "#123=IFCDIRECTION((1.,0.,1.));")
# The plane z = 0.75, and a square boundary [0, 2] x [0, 2] placed at (0.5, 0.5, 0).
FLAT_PLANE = ("#130=IFCPLANE(#131);", "#131=IFCAXIS2PLACEMENT3D(#132,$,$);", "#132=IFCCARTESIANPOINT((0.,0.,0.75));")
BOUNDARY = ("#140=IFCPOLYLINE((#141,#142,#143,#144,#141));", "#141=IFCCARTESIANPOINT((0.,0.));",
            "#142=IFCCARTESIANPOINT((2.,0.));", "#143=IFCCARTESIANPOINT((2.,2.));", "#144=IFCCARTESIANPOINT((0.,2.));",
            "#145=IFCAXIS2PLACEMENT3D(#146,$,$);", "#146=IFCCARTESIANPOINT((0.5,0.5,0.));")


def check_solid(mesh, expected_volume, rel=1e-6):
    check_mesh(mesh)
    assert closed(mesh)
    assert wrong_facing(mesh) == 0
    assert volume(mesh) == pytest.approx(expected_volume, rel=rel)


@pytest.mark.parametrize(
    "records, expected",
    [
        # Two overlapping boxes of 4 m3 sharing 2 m3.
        (("#150=IFCBOOLEANRESULT(.UNION.,#100,#110);",), 6.0),
        (("#150=IFCBOOLEANRESULT(.INTERSECTION.,#100,#110);",), 2.0),
        (("#150=IFCBOOLEANRESULT(.DIFFERENCE.,#100,#110);",), 2.0),
        (("#150=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#110,#100);",), 2.0),
        # The material of a half-space lies against its normal when AgreementFlag is true.
        ((*INCLINED_PLANE, "#150=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#100,#124);", "#124=IFCHALFSPACESOLID(#120,.F.);"), 2.5),
        ((*INCLINED_PLANE, "#150=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#100,#124);", "#124=IFCHALFSPACESOLID(#120,.T.);"), 1.5),
        ((*INCLINED_PLANE, "#150=IFCBOOLEANRESULT(.INTERSECTION.,#100,#124);", "#124=IFCHALFSPACESOLID(#120,.T.);"), 2.5),
        ((*INCLINED_PLANE, "#150=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#100,#124);",
          "#124=IFCBOXEDHALFSPACE(#120,.F.,#125);", "#125=IFCBOUNDINGBOX(#990,1.,1.,1.);"), 2.5),
        # The bounded half-space z >= 0.75 within the square from (0.5, 0.5) meets the box in a
        # 0.5 x 0.5 x 0.25 corner; with AgreementFlag true, z <= 0.75: 0.5 x 0.5 x 0.75.
        ((*FLAT_PLANE, *BOUNDARY, "#150=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#100,#147);",
          "#147=IFCPOLYGONALBOUNDEDHALFSPACE(#130,.F.,#145,#140);"), 4.0 - 0.0625),
        ((*FLAT_PLANE, *BOUNDARY, "#150=IFCBOOLEANRESULT(.INTERSECTION.,#100,#147);",
          "#147=IFCPOLYGONALBOUNDEDHALFSPACE(#130,.F.,#145,#140);"), 0.0625),
        ((*FLAT_PLANE, *BOUNDARY, "#150=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#100,#147);",
          "#147=IFCPOLYGONALBOUNDEDHALFSPACE(#130,.T.,#145,#140);"), 4.0 - 0.1875),
        # Nested results, and a CSG solid whose root is one.
        (("#150=IFCBOOLEANRESULT(.DIFFERENCE.,#151,#110);", "#151=IFCBOOLEANRESULT(.UNION.,#100,#110);"), 2.0),
        (("#150=IFCCSGSOLID(#151);", "#151=IFCBOOLEANRESULT(.INTERSECTION.,#100,#110);"), 2.0),
    ],
    ids=["union", "intersection", "difference", "clipping", "inclined-half-space", "agreement-flag",
         "half-space-intersection", "boxed-half-space", "polygonal-bounded", "polygonal-intersection",
         "polygonal-agreement-flag", "nested", "csg-solid"],
)
def test_boolean_results_are_evaluated(records, expected):
    mesh = mesh_of(*BOX, *SHIFTED_BOX, *records, items="#150")
    check_solid(mesh, expected)


def test_clipped_wall_keeps_flat_faces_and_world_placement():
    model = ostrel.parse(step(
        *ORIGIN, *BOX, *INCLINED_PLANE,
        "#1=IFCWALL('w',$,'W',$,$,#10,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
        "#3=IFCSHAPEREPRESENTATION($,'Body','Clipping',(#150));",
        "#10=IFCLOCALPLACEMENT($,#11);", "#11=IFCAXIS2PLACEMENT3D(#12,$,$);", "#12=IFCCARTESIANPOINT((100.,0.,0.));",
        "#150=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#100,#124);", "#124=IFCHALFSPACESOLID(#120,.F.);",
    ))
    mesh = model.get_geometry(1)
    check_solid(mesh, 2.5)
    lo, hi = bbox(mesh)
    assert lo == pytest.approx((99.0, -1.0, 0.0)) and hi == pytest.approx((100.75, 1.0, 1.0))
    # Flat faces: every normal is one of the box's or the cut plane's.
    n = mesh.normals
    s = 1 / math.sqrt(2)
    allowed = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1), (s, 0, s)]
    for k in range(0, len(n), 3):
        assert min(sum((n[k + i] - a[i]) ** 2 for i in range(3)) for a in allowed) < 1e-9
    assert [r[1] for r in model.geometry_items(1)] == [150]


def gable_wall_model():
    """A wall as Revit writes one under a gable roof: 10 x 0.3 x 6 m, clipped twice by polygonal
    bounded half-spaces (roof planes z = 3 + 0.4 x and z = 7 - 0.4 x, the material above them),
    each bounded to its half of the wall; the second boundary in a frame of its own. A window
    opening 1 x 1.2 m through it at x = 2, z = 1."""
    return ostrel.parse(step(
        *ORIGIN,
        "#1=IFCWALL('w',$,'Gable',$,$,#10,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
        "#3=IFCSHAPEREPRESENTATION($,'Body','Clipping',(#40));",
        "#10=IFCLOCALPLACEMENT($,#11);", "#11=IFCAXIS2PLACEMENT3D(#12,#991,#13);", "#12=IFCCARTESIANPOINT((10.,5.,0.));",
        "#13=IFCDIRECTION((0.,1.,0.));",
        "#20=IFCEXTRUDEDAREASOLID(#21,#22,#991,6.);", "#21=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,10.,0.3);",
        "#22=IFCAXIS2PLACEMENT3D(#23,$,$);", "#23=IFCCARTESIANPOINT((5.,0.,0.));",
        "#30=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#20,#31);", "#40=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#30,#41);",
        "#31=IFCPOLYGONALBOUNDEDHALFSPACE(#32,.F.,#993,#36);",
        "#32=IFCPLANE(#33);", "#33=IFCAXIS2PLACEMENT3D(#34,#35,$);", "#34=IFCCARTESIANPOINT((0.,0.,3.));",
        "#35=IFCDIRECTION((-0.4,0.,1.));",
        "#36=IFCPOLYLINE((#60,#61,#62,#63,#60));", "#60=IFCCARTESIANPOINT((-1.,-1.));", "#61=IFCCARTESIANPOINT((5.,-1.));",
        "#62=IFCCARTESIANPOINT((5.,1.));", "#63=IFCCARTESIANPOINT((-1.,1.));",
        "#41=IFCPOLYGONALBOUNDEDHALFSPACE(#42,.F.,#46,#48);",
        "#42=IFCPLANE(#43);", "#43=IFCAXIS2PLACEMENT3D(#44,#45,$);", "#44=IFCCARTESIANPOINT((10.,0.,3.));",
        "#45=IFCDIRECTION((0.4,0.,1.));",
        "#46=IFCAXIS2PLACEMENT3D(#47,$,$);", "#47=IFCCARTESIANPOINT((5.,0.,0.));",
        "#48=IFCPOLYLINE((#70,#71,#72,#73,#70));", "#70=IFCCARTESIANPOINT((0.,-1.));", "#71=IFCCARTESIANPOINT((6.,-1.));",
        "#72=IFCCARTESIANPOINT((6.,1.));", "#73=IFCCARTESIANPOINT((0.,1.));",
        "#500=IFCOPENINGELEMENT('o',$,'Opening',$,$,#501,#503,$,.OPENING.);",
        "#501=IFCLOCALPLACEMENT(#10,#502);", "#502=IFCAXIS2PLACEMENT3D(#505,$,$);", "#505=IFCCARTESIANPOINT((2.,0.,1.));",
        "#503=IFCPRODUCTDEFINITIONSHAPE($,$,(#504));", "#504=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#506));",
        "#506=IFCEXTRUDEDAREASOLID(#507,#508,#991,1.2);", "#507=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,0.3);",
        "#508=IFCAXIS2PLACEMENT3D(#509,$,$);", "#509=IFCCARTESIANPOINT((0.5,0.,0.));",
        "#510=IFCRELVOIDSELEMENT('v',$,$,$,#1,#500);",
    ))


def test_gable_wall_clipped_under_its_roof():
    model = gable_wall_model()
    # A rectangle 10 x 3 under a triangle of base 10 and height 2, 0.3 thick.
    gable = 0.3 * (10 * 3 + 10 * 2 / 2)
    wall = model.get_geometry(1)
    check_solid(wall, gable, rel=1e-5)  # 32-bit positions over a 0.3 m thickness
    lo, hi = bbox(wall)  # turned a quarter round: the wall runs along y
    assert lo == pytest.approx((9.85, 5.0, 0.0)) and hi == pytest.approx((10.15, 15.0, 5.0))
    assert model.geometry_diagnostics(1) == []
    model.geometry_settings = OPENINGS
    check_solid(model.get_geometry(1), gable - 0.3 * 1.0 * 1.2, rel=1e-5)
    assert model.geometry_diagnostics(1) == []


def test_deep_chains_are_evaluated_without_recursion():
    # 400 nested clippings, each by the same plane: the chain of one cut.
    depth = 400
    records = [*INCLINED_PLANE, "#124=IFCHALFSPACESOLID(#120,.F.);"]
    operand = "#100"
    for k in range(depth):
        records.append(f"#{2000 + k}=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,{operand},#124);")
        operand = f"#{2000 + k}"
    mesh = mesh_of(*BOX, *records, items=operand)
    check_solid(mesh, 2.5)


@pytest.mark.parametrize(
    "records, item, expected_volume, reasons",
    [
        # An open operand (one triangle) cuts nothing.
        (("#160=IFCTRIANGULATEDFACESET(#161,$,$,((1,2,3)),$);", "#161=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));",
          "#150=IFCBOOLEANRESULT(.DIFFERENCE.,#100,#160);"), "#150", 4.0, [(160, "boolean operand not closed: uncut solid kept")]),
        # An open first operand is kept as it is.
        (("#160=IFCTRIANGULATEDFACESET(#161,$,$,((1,2,3)),$);", "#161=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));",
          "#150=IFCBOOLEANRESULT(.DIFFERENCE.,#160,#100);", "#170=IFCBOOLEANRESULT(.UNION.,#150,#100);"), "#170", None,
         [(160, "boolean operand not closed: uncut solid kept")]),
        # A cycle is cut where it closes; the rest is evaluated.
        (("#150=IFCBOOLEANRESULT(.DIFFERENCE.,#151,#110);", "#151=IFCBOOLEANRESULT(.UNION.,#100,#150);"), "#150", 2.0,
         [(150, "boolean cycle")]),
        (("#150=IFCBOOLEANRESULT(.DIFFERENCE.,#100,#155);", "#155=IFCBLOCKX(1.,1.,1.);"), "#150", 4.0,
         [(155, "unsupported item type")]),
        ((*INCLINED_PLANE, "#124=IFCHALFSPACESOLID(#120,.F.);", "#150=IFCBOOLEANRESULT(.UNION.,#124,#124);"), "#150", None,
         [(150, "half-space without a bounded operand")]),
    ],
    ids=["open-second", "open-first", "cycle", "unsupported-operand", "two-half-spaces"],
)
def test_operands_that_cannot_be_cut_with_fall_back(records, item, expected_volume, reasons):
    model = ostrel.parse(step(*ORIGIN, "#1=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,$,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
                              f"#3=IFCSHAPEREPRESENTATION($,'Body','X',({item}));", *BOX, *SHIFTED_BOX, *records))
    mesh = model.get_geometry(1)
    got = [(d.item, d.reason) for d in model.geometry_diagnostics(1)]
    for reason in reasons:
        assert reason in got
    if expected_volume is None:
        return
    check_solid(mesh, expected_volume)


@pytest.mark.parametrize(
    "records, expected",
    [
        # Types without a code of their own are still named as the schema spells them.
        (("#150=IFCCSGSOLID($);",), (150, "IfcCsgSolid", "Missing TreeRootExpression")),
        (("#150=IFCBOOLEANRESULT(.DIFFERENCE.,#100,#155);", "#155=IFCCSGSOLID($);"),
         (155, "IfcCsgSolid", "Missing TreeRootExpression")),
        (("#150=IfcCsgSolid($);",), (150, "IfcCsgSolid", "Missing TreeRootExpression")),
        # A name no schema declares stays as the file wrote it.
        (("#150=IFCBOOLEANRESULT(.DIFFERENCE.,#100,#155);", "#155=IFCBLOCKX(1.,1.,1.);"), (155, "IFCBLOCKX", "unsupported item type")),
    ],
    ids=["csg-solid", "csg-operand", "written-in-mixed-case", "unknown-name"],
)
def test_diagnostics_name_item_types_as_the_schema_spells_them(records, expected):
    model = ostrel.parse(step(*ORIGIN, "#1=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,$,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
                              "#3=IFCSHAPEREPRESENTATION($,'Body','X',(#150));", *BOX, *SHIFTED_BOX, *records))
    model.get_geometry(1)
    assert expected in [(d.item, d.item_type, d.reason) for d in model.geometry_diagnostics(1)]


def test_a_solid_cut_away_entirely_has_no_geometry():
    model = ostrel.parse(step(*ORIGIN, "#1=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,$,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
                              "#3=IFCSHAPEREPRESENTATION($,'Body','X',(#150));", *BOX,
                              "#150=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#100,#100);"))
    assert model.get_geometry(1) is None
    assert [(d.item, d.reason) for d in model.geometry_diagnostics(1)] == [(150, "no geometry")]


# --- openings -----------------------------------------------------------------------------------

WALL_LENGTH = 20.0


def wall_model(openings, window=False, extra_items=(), opening_records=None):
    """A wall 20 x 0.2 x 3 m (#100, from x = 0) with rectangular openings (x, z, width, height) of
    their own placement, relative to the wall's; optionally a window filling the first."""
    records = [
        *ORIGIN,
        "#1=IFCWALL('w',$,'Wall',$,$,#10,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
        f"#3=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#100{''.join(',' + i for i in extra_items)}));",
        "#10=IFCLOCALPLACEMENT($,#11);", "#11=IFCAXIS2PLACEMENT3D(#12,$,$);", "#12=IFCCARTESIANPOINT((5.,7.,0.));",
        "#100=IFCEXTRUDEDAREASOLID(#101,#102,#991,3.);", f"#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,{WALL_LENGTH},0.2);",
        "#102=IFCAXIS2PLACEMENT3D(#103,$,$);", f"#103=IFCCARTESIANPOINT(({WALL_LENGTH / 2},0.,0.));",
    ]
    for k, (x, z, width, height) in enumerate(openings):
        b = 1000 + 20 * k
        records += [
            f"#{b}=IFCOPENINGELEMENT('o{k}',$,'Opening',$,$,#{b + 1},#{b + 3},$,.OPENING.);",
            f"#{b + 1}=IFCLOCALPLACEMENT(#10,#{b + 2});", f"#{b + 2}=IFCAXIS2PLACEMENT3D(#{b + 5},$,$);",
            f"#{b + 5}=IFCCARTESIANPOINT(({x},0.,{z}));",
            f"#{b + 3}=IFCPRODUCTDEFINITIONSHAPE($,$,(#{b + 4}));",
            f"#{b + 4}=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#{b + 6}));",
            f"#{b + 6}=IFCEXTRUDEDAREASOLID(#{b + 7},#{b + 8},#991,{height});",
            f"#{b + 7}=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,{width},0.6);",
            f"#{b + 8}=IFCAXIS2PLACEMENT3D(#{b + 9},$,$);", f"#{b + 9}=IFCCARTESIANPOINT(({width / 2},0.,0.));",
            f"#{b + 10}=IFCRELVOIDSELEMENT('v{k}',$,$,$,#1,#{b});",
        ]
    if window:
        records += [
            "#500=IFCWINDOW('win',$,'Window',$,$,#501,#503,$,1.2,1.,.WINDOW.,.SINGLE_PANEL.,$);",
            "#501=IFCLOCALPLACEMENT(#1001,#502);", "#502=IFCAXIS2PLACEMENT3D(#990,$,$);",
            "#503=IFCPRODUCTDEFINITIONSHAPE($,$,(#504));", "#504=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#505));",
            "#505=IFCEXTRUDEDAREASOLID(#506,#507,#991,1.2);", "#506=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,0.05);",
            "#507=IFCAXIS2PLACEMENT3D(#508,$,$);", "#508=IFCCARTESIANPOINT((0.5,0.,0.));",
            "#510=IFCRELFILLSELEMENT('f',$,$,$,#1000,#500);",
        ]
    return ostrel.parse(step(*records, *(opening_records or ())))


WALL_VOLUME = WALL_LENGTH * 0.2 * 3
OPENINGS = ostrel.GeometrySettings(openings=True)


def test_window_opening_is_cut_when_asked_and_the_fill_is_untouched():
    model = wall_model([(2.0, 1.0, 1.0, 1.2)], window=True)
    check_solid(model.get_geometry(1), WALL_VOLUME)  # off by default
    window_before = volume(model.get_geometry(500))

    model.geometry_settings = OPENINGS
    wall = model.get_geometry(1)
    check_solid(wall, WALL_VOLUME - 1.0 * 0.2 * 1.2)
    lo, hi = bbox(wall)
    assert lo == pytest.approx((5.0, 6.9, 0.0)) and hi == pytest.approx((25.0, 7.1, 3.0))
    assert volume(model.get_geometry(500)) == pytest.approx(window_before)
    assert volume(model.get_geometry(1000)) == pytest.approx(1.0 * 0.6 * 1.2)  # the opening itself
    assert model.geometry_diagnostics(1) == []
    ranges = model.geometry_items(1)
    assert [(r[1], r[3], r[4]) for r in ranges] == [(100, 0, len(wall.indices) // 3)]
    # batch_geometry reads the same settings.
    (only_id, batch_wall), = model.batch_geometry([1])
    assert only_id == 1 and volume(batch_wall) == pytest.approx(volume(wall))


@pytest.mark.parametrize("settings, expected", [(ostrel.GeometrySettings(), WALL_VOLUME),
                                                 (OPENINGS, WALL_VOLUME - 1.0 * 0.2 * 1.2)], ids=["uncut", "openings cut"])
def test_the_product_that_places_the_origin_is_meshed_as_asked(settings, expected):
    # The wall is the model's first product: placing the geometry origin meshes it (uncut) before
    # it is asked for; what it is given is still cut when asked, and keeps its diagnostics.
    model = wall_model([(2.0, 1.0, 1.0, 1.2)], extra_items=("#150",), opening_records=("#150=IFCEXTRUDEDAREASOLID($,$,$,$);",))
    model.geometry_settings = settings
    for _ in range(2):
        check_solid(model.get_geometry(1), expected)
        assert [(d.item, d.reason) for d in model.geometry_diagnostics(1)] == [(150, "Missing SweptArea")]


def test_ten_openings_along_a_wall():
    openings = [(1.0 + 1.9 * k, 0.5 + 0.1 * k, 1.0, 1.2) for k in range(10)]
    model = wall_model(openings)
    model.geometry_settings = OPENINGS
    check_solid(model.get_geometry(1), WALL_VOLUME - 10 * 1.0 * 0.2 * 1.2)


def turned_opening(start, depth):
    """An opening 1 m wide (x from 2) and 1.2 m high (z from 1) through the wall's thickness (y),
    extruded along +y from y = start for depth, in a placement turned as authoring tools write
    them: its z along the wall's y, its x along the wall's z."""
    return ("#1000=IFCOPENINGELEMENT('o',$,'Opening',$,$,#1001,#1003,$,$);",
            "#1001=IFCLOCALPLACEMENT(#10,#1002);", "#1002=IFCAXIS2PLACEMENT3D(#1005,#1011,#1012);",
            f"#1005=IFCCARTESIANPOINT((2.,{start!r},1.));", "#1011=IFCDIRECTION((0.,1.,0.));", "#1012=IFCDIRECTION((0.,0.,1.));",
            "#1003=IFCPRODUCTDEFINITIONSHAPE($,$,(#1004));", "#1004=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#1006));",
            f"#1006=IFCEXTRUDEDAREASOLID(#1007,#1008,#991,{depth!r});", "#1007=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.2,1.);",
            "#1008=IFCAXIS2PLACEMENT3D(#1009,$,$);", "#1009=IFCCARTESIANPOINT((0.6,0.5,0.));",
            "#1010=IFCRELVOIDSELEMENT('v',$,$,$,#1,#1000);")


@pytest.mark.parametrize(
    "start, depth",
    [(-0.1, 0.2), (-0.1 + 1e-13, 0.2 - 2e-13), (-0.1 - 1e-13, 0.2 + 3e-13), (-0.3, 0.6)],
    ids=["flush", "short-by-rounding", "long-by-rounding", "through"],
)
def test_an_opening_flush_with_the_faces_leaves_a_clean_hole(start, depth):
    model = wall_model([], opening_records=turned_opening(start, depth))
    model.geometry_settings = OPENINGS
    wall = model.get_geometry(1)
    check_solid(wall, WALL_VOLUME - 1.0 * 1.2 * 0.2, rel=2e-6)
    # No sheet left over the hole on either face: the faces less two holes, plus the four reveals.
    faces = 2 * (WALL_LENGTH * 3 + WALL_LENGTH * 0.2 + 3 * 0.2)
    assert area(wall) == pytest.approx(faces - 2 * 1.0 * 1.2 + 2 * (1.0 + 1.2) * 0.2, rel=2e-6)
    # Flat faces shaded flat: every corner's normal is its triangle's, the reveals' included
    # (they come from the turned opening).
    for t in range(len(wall.indices) // 3):
        face = triangle_normal(wall, t)
        for k in range(3):
            v = wall.indices[3 * t + k]
            assert sum(face[i] * wall.normals[3 * v + i] for i in range(3)) == pytest.approx(1.0, abs=1e-6)


def test_openings_cut_only_the_items_they_reach():
    # A second item (#200) far above the wall is left as it was.
    model = wall_model([(2.0, 1.0, 1.0, 1.2)], extra_items=["#200"], opening_records=(
        "#200=IFCEXTRUDEDAREASOLID(#101,#201,#991,1.);", "#201=IFCAXIS2PLACEMENT3D(#202,$,$);",
        "#202=IFCCARTESIANPOINT((10.,0.,10.));"))
    before = model.geometry_items(1)
    model.geometry_settings = OPENINGS
    mesh = model.get_geometry(1)
    check_solid(mesh, WALL_VOLUME / 3 + WALL_VOLUME - 0.24, rel=1e-5)
    after = model.geometry_items(1)
    assert [r[1] for r in after] == [100, 200]
    assert after[1][4] == before[1][4]  # untouched: as many triangles as before
    assert after[0][3] == 0 and after[1][3] == after[0][4]
    assert after[1][3] + after[1][4] == len(mesh.indices) // 3


def test_an_open_opening_is_reported_and_cuts_nothing():
    model = wall_model([], opening_records=(
        "#1000=IFCOPENINGELEMENT('o',$,'Opening',$,$,#10,#1003,$,$);", "#1003=IFCPRODUCTDEFINITIONSHAPE($,$,(#1004));",
        "#1004=IFCSHAPEREPRESENTATION($,'Body','Tessellation',(#1006));",
        "#1006=IFCTRIANGULATEDFACESET(#1007,$,$,((1,2,3)),$);",
        "#1007=IFCCARTESIANPOINTLIST3D(((1.,-1.,1.),(2.,-1.,1.),(1.,1.,2.)));",
        "#1010=IFCRELVOIDSELEMENT('v',$,$,$,#1,#1000);"))
    model.geometry_settings = OPENINGS
    check_solid(model.get_geometry(1), WALL_VOLUME)
    assert [(d.item, d.reason) for d in model.geometry_diagnostics(1)] == [(1006, "opening not closed: not cut")]


def test_settings_field():
    default = ostrel.GeometrySettings()
    assert default.openings is False and OPENINGS.openings is True
    assert default != OPENINGS and hash(default) != hash(OPENINGS)
    assert repr(OPENINGS).endswith("openings=True)")
    assert OPENINGS == ostrel.GeometrySettings(openings=True)
    with pytest.raises(TypeError):
        ostrel.GeometrySettings(openings="yes")
