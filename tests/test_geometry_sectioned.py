"""Sectioned spines (cross-sections at 3-D positions along a spine curve) and sectioned surfaces
(open cross-sections at stations along an alignment)."""
import math

import pytest

import ostrel
from conftest import STEP_DIR
from geometry_helpers import (STRAIGHT_ALIGNMENT, approx_box, area, build, check_mesh, closed, solid_checks, station,
                              triangles, volume, wrong_facing)


def position(name, origin, axis=None, ref=None):
    """An IfcAxis2Placement3D with its point and directions numbered after it."""
    n = int(name[1:])
    direction = lambda v: f"IFCDIRECTION(({','.join(repr(float(c)) for c in v)}))"  # noqa: E731
    records = [f"{name}=IFCAXIS2PLACEMENT3D(#{n + 1},{f'#{n + 2}' if axis else '$'},{f'#{n + 3}' if ref else '$'});",
               f"#{n + 1}=IFCCARTESIANPOINT(({','.join(repr(float(c)) for c in origin)}));"]
    if axis:
        records.append(f"#{n + 2}={direction(axis)};")
    if ref:
        records.append(f"#{n + 3}={direction(ref)};")
    return records


def polyline(name, *pts, first=110):
    records = [f"#{first + i}=IFCCARTESIANPOINT(({','.join(repr(float(c)) for c in p)}));" for i, p in enumerate(pts)]
    return [*records, f"{name}=IFCPOLYLINE(({','.join(f'#{first + i}' for i in range(len(pts)))}));"]


# --- sectioned spines -------------------------------------------------------------------------------

SPINE = "#100=IFCSECTIONEDSPINE(#101,(#102,#103),(#150,#160));"
UP_SPINE = polyline("#101", (0, 0, 0), (0, 0, 10))
RECTANGLES = ("#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);", "#103=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,4.,3.);")
CIRCLES = ("#102=IFCCIRCLEPROFILEDEF(.AREA.,$,$,1.);", "#103=IFCCIRCLEPROFILEDEF(.AREA.,$,$,1.);")


def test_spine_blends_its_cross_sections():
    """A 2 x 1 rectangle at the foot of a vertical spine growing into a 4 x 3 one at its top: the
    prismatoid's volume by Simpson's rule, 10 / 6 (2 + 12 + 4 x 3 x 2)."""
    mesh, diagnostics = build(SPINE, *RECTANGLES, *UP_SPINE, *position("#150", (0, 0, 0)), *position("#160", (0, 0, 10)))
    solid_checks(mesh)
    assert diagnostics == []
    assert volume(mesh) == pytest.approx(10 / 6 * (2 + 12 + 24), rel=1e-9)
    assert approx_box(mesh, (-2, -1.5, 0), (2, 1.5, 10))


def test_spine_cross_sections_stand_in_their_positions():
    """A spine along x; the positions' z axes run along it and their x axes along y: the profiles'
    x is y and their y is z. The second position lies 1 above the spine's end: the solid climbs."""
    mesh, _ = build(SPINE, *RECTANGLES, *polyline("#101", (0, 0, 0), (10, 0, 0)),
                    *position("#150", (0, 0, 0), (1, 0, 0), (0, 1, 0)), *position("#160", (10, 0, 1), (1, 0, 0), (0, 1, 0)))
    solid_checks(mesh)
    assert approx_box(mesh, (0, -2, -0.5), (10, 2, 2.5))
    assert volume(mesh) == pytest.approx(10 / 6 * (2 + 12 + 24), rel=1e-9)


def test_spine_turns_its_cross_sections_between_positions():
    """The second rectangle is turned a quarter about the spine: the cross-sections turn
    gradually, each the same 2 x 1 rectangle, so the volume is that of the straight prism."""
    mesh, _ = build(SPINE, "#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);", "#103=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);",
                    *UP_SPINE, *position("#150", (0, 0, 0)), *position("#160", (0, 0, 10), (0, 0, 1), (0, 1, 0)))
    solid_checks(mesh)
    # (each twisted strip between two sections is two flat triangles: one diagonal shaves a sliver
    # off, the other adds one; alternated, they cancel, where one diagonal alone would lose 0.35 %)
    assert volume(mesh) == pytest.approx(20, rel=1e-4)
    # on the way a corner of the turning rectangle swings out to its half diagonal, sqrt(1.25),
    # along x and along y (a ruled surface between the two ends would stay within 1)
    assert approx_box(mesh, (-math.sqrt(1.25), -math.sqrt(1.25), 0), (math.sqrt(1.25), math.sqrt(1.25), 10), tol=2e-3)


def test_spine_along_an_arc_keeps_its_sections_square_to_it():
    """A circle of radius 1 carried along a quarter circle of radius 10: a quarter torus, whose
    volume is pi r^2 times the length of the spine (Pappus)."""
    arc = ["#101=IFCTRIMMEDCURVE(#170,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(90.)),.T.,.PARAMETER.);",
           "#170=IFCCIRCLE(#171,10.);", *position("#171", (0, 0, 0))]
    units = ("#903=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);", "#904=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.0174532925199433),#903);",
             "#905=IFCCONVERSIONBASEDUNIT(#906,.PLANEANGLEUNIT.,'DEGREE',#904);", "#906=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);",
             "#907=IFCUNITASSIGNMENT((#905));", "#908=IFCPROJECT('p',$,'P',$,$,$,$,$,#907);")
    mesh, diagnostics = build(SPINE, *CIRCLES, *arc, *units, *position("#150", (10, 0, 0), (0, 1, 0), (0, 0, 1)),
                              *position("#160", (0, 10, 0), (-1, 0, 0), (0, 0, 1)))
    solid_checks(mesh)
    assert diagnostics == []
    assert volume(mesh) == pytest.approx(math.pi * 5 * math.pi, rel=1e-3)
    assert approx_box(mesh, (0, 0, -1), (11, 11, 1), tol=1e-3)


@pytest.mark.parametrize("records, reason", [
    ((SPINE, *position("#150", (0, 0, 10)), *position("#160", (0, 0, 0))),
     "Cross sections must follow each other along the spine"),
    (("#100=IFCSECTIONEDSPINE(#101,(#102,#103),(#150));", *position("#150", (0, 0, 0))),
     "Cross sections and positions must pair up, two at least"),
    ((SPINE, *position("#150", (0, 0, 0)), "#160=IFCCARTESIANPOINT((0.,0.,10.));"), "Missing CrossSectionPositions"),
])
def test_spine_without_mesh(records, reason):
    mesh, diagnostics = build(*records, *RECTANGLES, *UP_SPINE)
    assert mesh is None and diagnostics == [(100, "IfcSectionedSpine", reason)]


# --- sectioned surfaces ------------------------------------------------------------------------------

SURFACE = "#100=IFCSECTIONEDSURFACE(#101,(#150,#152),(#102,#103));"


def open_profile(name, *pts, first):
    return [f"{name}=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#{first + 50});",
            *polyline(f"#{first + 50}", *pts, first=first)]


def faces_up(mesh):
    return all(tri_normal[2] > 0 for tri_normal in (
        ((b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
         (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
         (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) for a, b, c in triangles(mesh)))


def test_surface_between_two_open_sections():
    """A flat line 4 wide at 0 widening to 6 and rising by 1 at 10: a planar trapezoid, 10 along
    the slope of 1 in 10."""
    mesh, diagnostics = build(SURFACE, *open_profile("#102", (-2, 0), (2, 0), first=200),
                              *open_profile("#103", (-3, 1), (3, 1), first=210), *STRAIGHT_ALIGNMENT,
                              *station("#150", "0."), *station("#152", "10."))
    check_mesh(mesh)
    assert diagnostics == []
    assert wrong_facing(mesh) == 0 and faces_up(mesh)
    assert area(mesh) == pytest.approx(5 * math.sqrt(101), rel=1e-9)
    # the profile's x runs to the left of the directrix (+y), its y up
    assert approx_box(mesh, (0, -3, 0), (10, 3, 1))


def test_surface_follows_the_station_offsets():
    mesh, _ = build(SURFACE, *open_profile("#102", (0, 0), (2, 0), first=200), *open_profile("#103", (0, 0), (2, 0), first=210),
                    *STRAIGHT_ALIGNMENT, *station("#150", "2.", lateral="1."), *station("#152", "8.", lateral="1.", vertical="0.5"))
    check_mesh(mesh)
    assert faces_up(mesh)
    assert approx_box(mesh, (2, 1, 0), (8, 3, 0.5))
    assert area(mesh) == pytest.approx(2 * math.hypot(6, 0.5), rel=1e-9)


def test_surface_of_closed_sections_is_their_open_tube():
    """A 2 x 1 rectangle swept 10: its four sides, with nothing across the ends."""
    mesh, diagnostics = build(SURFACE, "#102=IFCRECTANGLEPROFILEDEF(.CURVE.,$,$,2.,1.);",
                              "#103=IFCRECTANGLEPROFILEDEF(.CURVE.,$,$,2.,1.);", *STRAIGHT_ALIGNMENT,
                              *station("#150", "0."), *station("#152", "10."))
    check_mesh(mesh)
    assert diagnostics == []
    assert area(mesh) == pytest.approx(6 * 10, rel=1e-9)
    assert not closed(mesh)
    assert approx_box(mesh, (0, -1, -0.5), (10, 1, 0.5))


@pytest.mark.parametrize("records, reason", [
    (("#100=IFCSECTIONEDSURFACE(#101,(#152,#150),(#102,#103));",), "Cross sections must follow each other along the directrix"),
    (("#100=IFCSECTIONEDSURFACE(#101,(#150),(#102,#103));",), "Cross sections and positions must pair up, two at least"),
    (("#100=IFCSECTIONEDSURFACE(#101,(#150,#152),(#102,#142));",), None),
])
def test_surface_without_mesh(records, reason):
    mesh, diagnostics = build(*records, *open_profile("#102", (-2, 0), (2, 0), first=200),
                              *open_profile("#103", (-3, 1), (3, 1), first=210), *STRAIGHT_ALIGNMENT,
                              *station("#150", "0."), *station("#152", "10."))
    assert mesh is None and len(diagnostics) == 1 and diagnostics[0][:2] == (100, "IfcSectionedSurface")
    if reason:
        assert diagnostics[0][2] == reason


# The published road surface: six cross profiles (4 or 5 widths, laid out horizontally) at stations
# 0 to 107.158 along a straight alignment. Seen from above, the surface between two stations is a
# trapezoid whose parallel sides are the two profiles' total widths.
APLITOP_STATIONS = [0, 30, 45, 60, 90, 107.158]
APLITOP_WIDTHS = [0.031 + 7 + 0.056, 0.543 + 7 + 0.301, 0.663 + 7, 0.663 + 7 + 3.154, 0.939 + 7 + 2.844, 2.249 + 7 + 2.429]


@pytest.mark.skipif(not STEP_DIR.is_dir(), reason=f"real STEP fixtures not found at {STEP_DIR}")
def test_published_sectioned_surface():
    # the surface is the road part's representation 'Road', which is not a body: read as 'Body' here
    text = (STEP_DIR / "aplitop_sectioned_surface.ifc").read_text()
    model = ostrel.parse(text.replace("IFCSHAPEREPRESENTATION(#19,'Road'", "IFCSHAPEREPRESENTATION(#19,'Body'"))
    road = model.by_type("IfcFacilityPart")[0]
    mesh = model.get_geometry(road.id)
    check_mesh(mesh)
    assert wrong_facing(mesh) == 0 and faces_up(mesh)
    plan = sum(abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2 for a, b, c in triangles(mesh))
    expected = sum((APLITOP_STATIONS[k + 1] - APLITOP_STATIONS[k]) * (APLITOP_WIDTHS[k] + APLITOP_WIDTHS[k + 1]) / 2
                   for k in range(len(APLITOP_STATIONS) - 1))
    assert plan == pytest.approx(expected, rel=1e-6)
