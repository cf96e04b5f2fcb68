"""Curves: profiles bounded by circles, ellipses, trimmed, composite and indexed curves with arcs."""
import math

import pytest

import ostrel
from geometry_helpers import DEG_UNITS, FINE, bbox, check_mesh, closed, product, volume, winding_matches_normals

R = 2.0


def section(*records, units=(), settings=FINE):
    """The extruded profile #101 (depth 1): its mesh, cross-section area and bounding box."""
    model = ostrel.parse(product("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,1.);",
                                 "#101=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#102);", *records, *units))
    model.geometry_settings = settings
    mesh = model.get_geometry(1)
    return mesh, (volume(mesh) if mesh else None), model


POSITION = ("#110=IFCAXIS2PLACEMENT2D(#111,$);", "#111=IFCCARTESIANPOINT((5.,1.));")
ORIGIN2D = ("#112=IFCAXIS2PLACEMENT2D(#113,$);", "#113=IFCCARTESIANPOINT((0.,0.));")
# The diameter that closes a half circle ending on the left, and one ending on the right.
FROM_LEFT = ("#120=IFCPOLYLINE((#122,#121));", "#121=IFCCARTESIANPOINT((2.,0.));", "#122=IFCCARTESIANPOINT((-2.,0.));")
FROM_RIGHT = ("#120=IFCPOLYLINE((#121,#122));", *FROM_LEFT[1:])


@pytest.mark.parametrize("curve, exact, centre", [
    ("#102=IFCCIRCLE(#110,2.);", math.pi * R * R, (5, 1)),
    ("#102=IFCELLIPSE(#110,3.,1.);", math.pi * 3, (5, 1)),
])
def test_closed_conics(curve, exact, centre):
    mesh, area, _ = section(curve, *POSITION)
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert area == pytest.approx(exact, rel=2e-4)
    lo, hi = bbox(mesh)
    assert ((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2) == pytest.approx(centre, abs=1e-3)


def half_disk(trims, sense, units=(), master=".PARAMETER.", diameter=FROM_LEFT):
    return section("#102=IFCCOMPOSITECURVE((#103,#104),.F.);",
                   "#103=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#105);",
                   "#104=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#120);",
                   f"#105=IFCTRIMMEDCURVE(#106,{trims},{sense},{master});", "#106=IFCCIRCLE(#112,2.);",
                   *ORIGIN2D, *diameter, *units)


@pytest.mark.parametrize("trims, sense, units, master, diameter, upper", [
    ("(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(3.141592653589793))", ".T.", (), ".PARAMETER.", FROM_LEFT, True),
    ("(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(180.))", ".T.", DEG_UNITS, ".PARAMETER.", FROM_LEFT, True),
    ("(IFCPARAMETERVALUE(180.)),(IFCPARAMETERVALUE(0.))", ".T.", DEG_UNITS, ".PARAMETER.", FROM_RIGHT, False),
    ("(IFCPARAMETERVALUE(180.)),(IFCPARAMETERVALUE(0.))", ".F.", DEG_UNITS, ".PARAMETER.", FROM_RIGHT, True),
    ("(#130),(#131)", ".T.", (), ".CARTESIAN.", FROM_LEFT, True),
    # both given: the master representation decides (the parameters would give the lower half)
    ("(#130,IFCPARAMETERVALUE(3.141592653589793)),(#131,IFCPARAMETERVALUE(6.283185307179586))", ".T.", (), ".CARTESIAN.",
     FROM_LEFT, True),
])
def test_trimmed_circle(trims, sense, units, master, diameter, upper):
    points = ("#130=IFCCARTESIANPOINT((2.,0.));", "#131=IFCCARTESIANPOINT((-2.,0.));")
    mesh, area, _ = half_disk(trims, sense, (*units, *points), master, diameter)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert area == pytest.approx(math.pi * R * R / 2, rel=2e-4)
    lo, hi = bbox(mesh)
    assert (lo[1] > -1e-6 and hi[1] == pytest.approx(R, abs=1e-4)) if upper else (hi[1] < 1e-6 and lo[1] == pytest.approx(-R, abs=1e-4))


def test_segment_against_its_parent_and_trimmed_lines():
    # a square from two trimmed lines and a polyline run backwards
    mesh, area, _ = section(
        "#102=IFCCOMPOSITECURVE((#103,#104,#105),.F.);",
        "#103=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#106);",
        "#104=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#107);",
        "#105=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.F.,#108);",
        "#106=IFCTRIMMEDCURVE(#109,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(2.)),.T.,.PARAMETER.);",
        "#109=IFCLINE(#140,#141);", "#140=IFCCARTESIANPOINT((0.,0.));", "#141=IFCVECTOR(#142,1.);", "#142=IFCDIRECTION((1.,0.));",
        "#107=IFCTRIMMEDCURVE(#143,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(1.)),.T.,.PARAMETER.);",
        "#143=IFCLINE(#144,#145);", "#144=IFCCARTESIANPOINT((2.,0.));", "#145=IFCVECTOR(#146,2.);", "#146=IFCDIRECTION((0.,1.));",
        "#108=IFCPOLYLINE((#150,#151,#152));", "#150=IFCCARTESIANPOINT((0.,0.));", "#151=IFCCARTESIANPOINT((0.,2.));",
        "#152=IFCCARTESIANPOINT((2.,2.));")
    assert area == pytest.approx(4.0, rel=1e-9)
    assert closed(mesh) and winding_matches_normals(mesh)


ARC_CURVE = ("#102=IFCINDEXEDPOLYCURVE(#103,(IFCLINEINDEX((1,2)),IFCARCINDEX((2,3,4)),IFCLINEINDEX((4,5,1))),$);",
             "#103=IFCCARTESIANPOINTLIST2D(((0.,0.),(2.,0.),(3.,1.),(2.,2.),(0.,2.)));")


def test_indexed_poly_curve_arcs_are_arcs():
    mesh, area, _ = section(*ARC_CURVE)
    assert area == pytest.approx(4 + math.pi / 2, rel=2e-4)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert bbox(mesh)[1][0] == pytest.approx(3.0, abs=1e-6)


def test_arc_segments_follow_the_tolerance():
    coarse, coarse_area, _ = section(*ARC_CURVE, settings=ostrel.GeometrySettings(tolerance=0.01, min_segments=3))
    fine, fine_area, _ = section(*ARC_CURVE, settings=ostrel.GeometrySettings(tolerance=0.0001))
    assert coarse.vertex_count < fine.vertex_count
    # a chord error of at most 1 cm over an arc of radius 1 loses less than its share of area
    assert 0 < fine_area - coarse_area < 0.01 * math.pi


@pytest.mark.parametrize("records, reason", [
    (("#102=IFCBSPLINECURVEWITHKNOTS(3,(#5,#6,#7,#8),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,1.),.UNSPECIFIED.);",),
     "Curve type IfcBSplineCurveWithKnots"),
    (("#102=IFCCOMPOSITECURVE((#103),.F.);", "#103=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#102);"), "Curve nesting too deep"),
    (("#102=IFCTRIMMEDCURVE(#106,(),(IFCPARAMETERVALUE(1.)),.T.,.PARAMETER.);", "#106=IFCCIRCLE(#112,2.);", *ORIGIN2D),
     "Missing Trim1"),
    (("#102=IFCINDEXEDPOLYCURVE(#103,(IFCLINEINDEX((1,9))),$);", "#103=IFCCARTESIANPOINTLIST2D(((0.,0.),(2.,0.)));"),
     "Segment index out of range"),
])
def test_unreadable_curves_are_reported(records, reason):
    mesh, _, model = section(*records)
    assert mesh is None
    assert [(d.item, d.reason) for d in model.geometry_diagnostics(1)] == [(100, reason)]


def test_curves_sharing_sub_curves_cannot_amplify():
    # each composite runs along the next one twice: 2^20 copies of the polyline if expanded
    records = [f"#{200 + 2 * k}=IFCCOMPOSITECURVE((#{201 + 2 * k},#{201 + 2 * k}),.F.);" for k in range(20)]
    records += [f"#{201 + 2 * k}=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#{202 + 2 * k});" for k in range(20)]
    records += ["#240=IFCPOLYLINE((#261,#262,#263));", "#261=IFCCARTESIANPOINT((0.,0.));",
                "#262=IFCCARTESIANPOINT((1.,0.));", "#263=IFCCARTESIANPOINT((0.,1.));"]
    mesh, _, model = section("#102=IFCCOMPOSITECURVE((#103),.F.);", "#103=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#200);",
                             *records, settings=ostrel.GeometrySettings(triangle_budget=100000))
    assert mesh is None
    assert [d.reason for d in model.geometry_diagnostics(1)] == ["Curve has too many points"]
