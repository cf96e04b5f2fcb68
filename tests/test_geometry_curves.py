"""Curves: profiles bounded by circles, ellipses, trimmed, composite and indexed curves with arcs, B-splines."""
import math

import pytest

import ostrel
from geometry_helpers import (DEG_UNITS, FINE, bbox, check_mesh, closed, mesh_of, points, product, volume,
                              winding_matches_normals)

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
    # the abstract supertype carries no knots to draw
    (("#102=IFCBSPLINECURVE(2,(#5,#6,#7),.UNSPECIFIED.,.F.,.F.);",), "Curve type IfcBSplineCurve"),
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


# The rational quadratic circle of radius 2 about the origin: nine control points, the corners
# weighted by cos(45 degrees).
W = math.sqrt(0.5)
NURBS_CIRCLE = (
    "#160=IFCRATIONALBSPLINECURVEWITHKNOTS(2,(#161,#162,#163,#164,#165,#166,#167,#168,#161),.CIRCULAR_ARC.,.T.,.F.,"
    f"(3,2,2,2,3),(0.,0.25,0.5,0.75,1.),.UNSPECIFIED.,(1.,{W},1.,{W},1.,{W},1.,{W},1.));",
    "#161=IFCCARTESIANPOINT((2.,0.));", "#162=IFCCARTESIANPOINT((2.,2.));", "#163=IFCCARTESIANPOINT((0.,2.));",
    "#164=IFCCARTESIANPOINT((-2.,2.));", "#165=IFCCARTESIANPOINT((-2.,0.));", "#166=IFCCARTESIANPOINT((-2.,-2.));",
    "#167=IFCCARTESIANPOINT((0.,-2.));", "#168=IFCCARTESIANPOINT((2.,-2.));",
)


def test_rational_bspline_circle_is_a_circle():
    mesh, area, _ = section("#102=IFCCOMPOSITECURVE((#103),.F.);", "#103=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#160);",
                            *NURBS_CIRCLE)
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert area == pytest.approx(math.pi * R * R, rel=2e-4)
    assert bbox(mesh) == (pytest.approx((-R, -R, 0), abs=1e-6), pytest.approx((R, R, 1), abs=1e-6))
    # every point on the circle, not only the control points' hull
    assert all(math.hypot(x, y) == pytest.approx(R, abs=1e-6) for x, y, _ in points(mesh))


@pytest.mark.parametrize("trims, sense, master, upper", [
    ("(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(0.5))", ".T.", ".PARAMETER.", True),
    ("(IFCPARAMETERVALUE(0.5)),(IFCPARAMETERVALUE(0.))", ".F.", ".PARAMETER.", True),
    # the curve closes on itself: from 0.5 on to 1 wraps into the lower half
    ("(IFCPARAMETERVALUE(0.5)),(IFCPARAMETERVALUE(0.))", ".T.", ".PARAMETER.", False),
    ("(#130),(#131)", ".T.", ".CARTESIAN.", True),
])
def test_trimmed_bspline(trims, sense, master, upper):
    diameter = FROM_LEFT if upper == (sense == ".T.") else FROM_RIGHT
    mesh, area, _ = section("#102=IFCCOMPOSITECURVE((#103,#104),.F.);",
                            "#103=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#105);",
                            "#104=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#120);",
                            f"#105=IFCTRIMMEDCURVE(#160,{trims},{sense},{master});", *NURBS_CIRCLE, *diameter,
                            "#130=IFCCARTESIANPOINT((2.,0.));", "#131=IFCCARTESIANPOINT((-2.,0.));")
    assert closed(mesh) and winding_matches_normals(mesh)
    assert area == pytest.approx(math.pi * R * R / 2, rel=2e-4)
    lo, hi = bbox(mesh)
    assert (lo[1] > -1e-6 and hi[1] == pytest.approx(R, abs=1e-4)) if upper else (hi[1] < 1e-6 and lo[1] == pytest.approx(-R, abs=1e-4))


# A parabolic arch: the quadratic Bezier over (0, 0), (1, 2), (2, 0) rises to 1 and encloses 2/3 of
# its 2 x 1 box with the base; split at its middle knot it is the same curve.
ARCH_POINTS = ("#171=IFCCARTESIANPOINT((0.,0.));", "#172=IFCCARTESIANPOINT((1.,2.));", "#173=IFCCARTESIANPOINT((2.,0.));",
               "#174=IFCCARTESIANPOINT((0.5,1.));", "#175=IFCCARTESIANPOINT((1.5,1.));", "#176=IFCCARTESIANPOINT((1.,1.));")


@pytest.mark.parametrize("arch", [
    "#170=IFCBSPLINECURVEWITHKNOTS(2,(#171,#172,#173),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.);",
    "#170=IFCBSPLINECURVEWITHKNOTS(2,(#171,#174,#176,#175,#173),.UNSPECIFIED.,.F.,.F.,(3,2,3),(0.,5.,10.),.UNSPECIFIED.);",
    # weights all equal leave the curve polynomial
    "#170=IFCRATIONALBSPLINECURVEWITHKNOTS(2,(#171,#172,#173),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.,(3.,3.,3.));",
    # x = 2t, y = 4t - 4t^2 from t = 0 to 1
    "#170=IFCPOLYNOMIALCURVE(#112,(0.,2.),(0.,4.,-4.),$);",
    "#170=IFCSURFACECURVE(#178,(),.CURVE3D.);",
])
def test_smooth_arch(arch):
    mesh, area, _ = section("#102=IFCCOMPOSITECURVE((#103,#104),.F.);", "#103=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#170);",
                            "#104=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#177);", "#177=IFCPOLYLINE((#173,#171));",
                            arch, *ARCH_POINTS, *ORIGIN2D,
                            "#178=IFCBSPLINECURVEWITHKNOTS(2,(#171,#172,#173),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.);")
    assert closed(mesh) and winding_matches_normals(mesh)
    assert area == pytest.approx(4 / 3, rel=1e-4)
    assert bbox(mesh) == (pytest.approx((0, 0, 0), abs=1e-9), pytest.approx((2, 1, 1), abs=1e-5))


def test_bspline_segments_follow_the_tolerance():
    records = ("#102=IFCCOMPOSITECURVE((#103),.F.);", "#103=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#160);", *NURBS_CIRCLE)
    coarse, coarse_area, _ = section(*records, settings=ostrel.GeometrySettings(tolerance=0.01, min_segments=3))
    fine, fine_area, _ = section(*records, settings=ostrel.GeometrySettings(tolerance=0.0001))
    assert coarse.vertex_count < fine.vertex_count
    # chords inside the circle, each no farther than the tolerance from it
    assert all(math.hypot(x, y) >= R - 0.01 - 1e-9 for x, y, _ in points(coarse))
    assert 0 < math.pi * R * R - coarse_area < 0.01 * 2 * math.pi * R


def test_bspline_directrix():
    # a disk of radius 0.1 swept along a rational quarter circle of radius 2 in space
    mesh = mesh_of("#100=IFCSWEPTDISKSOLID(#101,0.1,$,$,$);",
                   f"#101=IFCRATIONALBSPLINECURVEWITHKNOTS(2,(#110,#111,#112),.CIRCULAR_ARC.,.F.,.F.,(3,3),(0.,1.),"
                   f".UNSPECIFIED.,(1.,{W},1.));",
                   "#110=IFCCARTESIANPOINT((2.,0.,1.));", "#111=IFCCARTESIANPOINT((2.,2.,1.));", "#112=IFCCARTESIANPOINT((0.,2.,1.));",
                   settings=FINE)
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(math.pi * 0.01 * math.pi, rel=1e-3)
    # the end disks stand across the curve's ends, in the planes y = 0 and x = 0
    assert bbox(mesh) == (pytest.approx((0, 0, 0.9), abs=1e-3), pytest.approx((2.1, 2.1, 1.1), abs=1e-4))


BAD_SPLINE = "#102=IFC{kind}(2,(#161,#162,#163,#164),.UNSPECIFIED.,.F.,.F.,{counts},{knots},.UNSPECIFIED.{weights});"


@pytest.mark.parametrize("kind, counts, knots, weights, reason", [
    ("BSPLINECURVEWITHKNOTS", "(3,3)", "(0.,1.)", "", "B-spline knots do not match its control points"),
    ("BSPLINECURVEWITHKNOTS", "(3,1,3)", "(0.,2.,1.)", "", "B-spline knots decrease"),
    ("BSPLINECURVEWITHKNOTS", "(3,1)", "(0.,0.5,1.)", "", "B-spline knots and multiplicities differ in number"),
    ("BSPLINECURVEWITHKNOTS", "(7)", "(0.)", "", "B-spline has an empty parameter range"),
    ("BSPLINECURVEWITHKNOTS", "(3,0,3)", "(0.,0.5,1.)", "", "B-spline knot is not a finite value with a positive multiplicity"),
    ("RATIONALBSPLINECURVEWITHKNOTS", "(3,1,3)", "(0.,0.5,1.)", ",(1.,0.,1.,1.)", "B-spline weights must be positive"),
    ("RATIONALBSPLINECURVEWITHKNOTS", "(3,1,3)", "(0.,0.5,1.)", ",(1.,1.,1.)", "B-spline weights do not match its control points"),
    ("RATIONALBSPLINECURVEWITHKNOTS", "(3,1,3)", "(0.,0.5,1.)", ",$", "Missing WeightsData"),
])
def test_malformed_bsplines_are_reported(kind, counts, knots, weights, reason):
    mesh, _, model = section(BAD_SPLINE.format(kind=kind, counts=counts, knots=knots, weights=weights), *NURBS_CIRCLE[1:])
    assert mesh is None
    assert [(d.item, d.reason) for d in model.geometry_diagnostics(1)] == [(100, reason)]


def test_bspline_degree_is_bounded():
    mesh, _, model = section("#102=IFCBSPLINECURVEWITHKNOTS(40,(#161,#162,#163),.UNSPECIFIED.,.F.,.F.,(41,41),(0.,1.),"
                             ".UNSPECIFIED.);", *NURBS_CIRCLE[1:])
    assert mesh is None
    assert [d.reason for d in model.geometry_diagnostics(1)] == ["B-spline degree must be between 1 and 24"]
