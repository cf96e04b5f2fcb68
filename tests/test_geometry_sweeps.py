"""Tapered extrusions and revolutions, profiles swept along a directrix, polygonal swept disks."""
import math

import pytest

from geometry_helpers import DEG_UNITS, STRAIGHT_ALIGNMENT, approx_box, build, closed, solid_checks, station, volume


UP = "#190=IFCDIRECTION((0.,0.,1.));"


def points_and_polyline(*pts, first=110, name="#101"):
    records = [f"#{first + i}=IFCCARTESIANPOINT(({','.join(repr(float(c)) for c in p)}));" for i, p in enumerate(pts)]
    return [*records, f"{name}=IFCPOLYLINE(({','.join(f'#{first + i}' for i in range(len(pts)))}));"]


# --- tapered extrusions -------------------------------------------------------------------------

TAPERED = "#100=IFCEXTRUDEDAREASOLIDTAPERED(#101,$,#190,3.,#102);"


@pytest.mark.parametrize("start, end, expected", [
    # square 2 x 2 to 1 x 1 over 3: a frustum, h/3 (A1 + A2 + sqrt(A1 A2))
    ("IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.)", "IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.)", 7.0),
    # circles of radius 1 and 0.5 (different point counts at either end): pi h/3 (r1^2 + r1 r2 + r2^2)
    ("IFCCIRCLEPROFILEDEF(.AREA.,$,$,1.)", "IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.5)", math.pi * 1.75),
    # a square turning into a wider, flatter rectangle (a prismatoid): h/6 (A1 + A2 + 4 Amid), Amid = 3 x 1.5
    ("IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.)", "IFCRECTANGLEPROFILEDEF(.AREA.,$,$,4.,1.)", 3 / 6 * (4 + 4 + 4 * 4.5)),
])
def test_tapered_extrusion_volume(start, end, expected):
    mesh, diagnostics = build(TAPERED, UP, f"#101={start};", f"#102={end};")
    solid_checks(mesh)
    assert volume(mesh) == pytest.approx(expected, rel=1e-4)
    assert diagnostics == []


def test_tapered_extrusion_to_a_derived_profile_with_a_hole():
    # a hollow square scaled to half about its centre: the similar-section frustum formula
    records = ("#101=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,4.,4.,0.5,$,$);", "#102=IFCDERIVEDPROFILEDEF(.AREA.,$,#101,#103,$);",
               "#103=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,#104,0.5);", "#104=IFCCARTESIANPOINT((0.,0.));")
    mesh, _ = build(TAPERED, UP, *records)
    solid_checks(mesh)
    area = 16 - 9
    assert volume(mesh) == pytest.approx(3 / 3 * area * (1 + 0.25 + 0.5), rel=1e-6)
    assert approx_box(mesh, (-2, -2, 0), (2, 2, 3))


@pytest.mark.parametrize("direction, lo, hi", [
    ("(0.,0.,-1.)", (-1, -1, -3), (1, 1, 0)),   # below the profile, still facing out
    ("(1.,0.,1.)", (-1, -1, 0), (1 + 3 / math.sqrt(2), 1, 3 / math.sqrt(2))),  # oblique: the top moves along x
])
def test_tapered_extrusion_direction(direction, lo, hi):
    mesh, _ = build(TAPERED, f"#190=IFCDIRECTION({direction});", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);",
                    "#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);")
    solid_checks(mesh)
    assert volume(mesh) == pytest.approx(4 * (hi[2] - lo[2]), rel=1e-6)
    assert approx_box(mesh, lo, hi)


# --- tapered revolutions ------------------------------------------------------------------------

REVOLVED = "#100=IFCREVOLVEDAREASOLIDTAPERED(#101,$,#105,{angle},#102);"
AXIS = ("#105=IFCAXIS1PLACEMENT(#106,#107);", "#106=IFCCARTESIANPOINT((0.,0.,0.));", "#107=IFCDIRECTION((0.,1.,0.));",
        "#108=IFCAXIS2PLACEMENT2D(#109,$);", "#109=IFCCARTESIANPOINT((2.,0.));")
SHRINKING = ("#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,#108,1.,2.);", "#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,#108,1.,1.);")


@pytest.mark.parametrize("angle, units", [(math.pi / 2, ()), (-math.pi / 2, ()), ("90.", DEG_UNITS), (2 * math.pi, ())])
def test_tapered_revolution_volume(angle, units):
    """Pappus with an area falling evenly from 2 to 1 while its centroid stays 2 from the axis."""
    mesh, _ = build(REVOLVED.format(angle=angle), *AXIS, *SHRINKING, *units)
    solid_checks(mesh)
    turned = math.pi / 2 if units else abs(angle)
    assert volume(mesh) == pytest.approx(2 * turned * 1.5, rel=1e-4)


def test_tapered_revolution_ends_where_the_angle_says():
    mesh, _ = build(REVOLVED.format(angle=math.pi / 2), *AXIS, *SHRINKING)
    # a quarter turn about +Y carries +x to -z; the end profile is 1 high, the start 2
    assert approx_box(mesh, (0, -1, -2.5), (2.5, 1, 0), tol=1e-4)


@pytest.mark.parametrize("records, reason", [
    ((TAPERED, UP, "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);", "#102=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,2.,2.,0.2,$,$);"),
     "End profile does not match the start profile"),
    ((TAPERED, "#190=IFCDIRECTION((1.,0.,0.));", "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);",
      "#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);"), "ExtrudedDirection lies in the profile plane"),
    (("#100=IFCEXTRUDEDAREASOLIDTAPERED(#101,$,#190,3.,$);", UP, "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);"),
     "Missing EndSweptArea"),
    ((TAPERED.replace("3.", "0."), UP, "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);",
      "#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);"), "Depth must be positive"),
    ((REVOLVED.format(angle="0."), *AXIS, *SHRINKING), "Angle must not be zero"),
])
def test_tapered_without_mesh(records, reason):
    mesh, diagnostics = build(*records)
    assert mesh is None
    assert [d[0] for d in diagnostics] == [100] and diagnostics[0][2] == reason


# --- profiles swept along a directrix -----------------------------------------------------------

BAR = "#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.2,0.4);"  # 0.2 along the profile's x, 0.4 along y
L_PATH = points_and_polyline((0, 0, 0), (2, 0, 0), (2, 3, 0))
FIXED = "#100=IFCFIXEDREFERENCESWEPTAREASOLID(#102,$,#101,{start},{end},#190);"


@pytest.mark.parametrize("item", [
    FIXED.format(start="$", end="$"),
    "#100=IFCDIRECTRIXCURVESWEPTAREASOLID(#102,$,#101,$,$);",
    "#100=IFCDIRECTRIXDERIVEDREFERENCESWEPTAREASOLID(#102,$,#101,$,$,#190);",
])
def test_sweep_along_a_bent_polyline(item):
    """The mitred corner keeps the volume: area x length of the directrix; x stays up (0.2 high)."""
    mesh, diagnostics = build(item, BAR, UP, *L_PATH)
    solid_checks(mesh)
    assert volume(mesh) == pytest.approx(0.08 * 5, rel=1e-6)
    assert approx_box(mesh, (0, -0.2, -0.1), (2.2, 3, 0.1))
    assert diagnostics == []


def test_start_and_end_parameters_trim_the_directrix():
    mesh, _ = build(FIXED.format(start="0.5", end="1.5"), BAR, UP, *L_PATH)
    solid_checks(mesh)
    assert volume(mesh) == pytest.approx(0.08 * (1 + 1.5), rel=1e-6)
    assert approx_box(mesh, (1, -0.2, -0.1), (2.2, 1.5, 0.1))


def test_fixed_reference_sets_the_profile_x_axis():
    # FixedReference +Y: along a directrix running along X the 0.2 side lies along Y, the 0.4 along Z
    mesh, _ = build(FIXED.format(start="$", end="$"), BAR, "#190=IFCDIRECTION((0.,1.,0.));",
                    *points_and_polyline((0, 0, 0), (2, 0, 0)))
    assert approx_box(mesh, (0, -0.1, -0.2), (2, 0.1, 0.2))


def test_reference_along_the_directrix_does_not_flip_the_frame():
    # the second segment runs along FixedReference: its frame is carried over, not flipped or lost
    mesh, _ = build(FIXED.format(start="$", end="$"), BAR, UP, *points_and_polyline((0, 0, 0), (2, 0, 0), (2, 0, 2), (4, 0, 2)))
    solid_checks(mesh)
    assert volume(mesh) == pytest.approx(0.08 * 6, rel=1e-6)


CIRCLE_ON_PLANE = ("#101=IFCCIRCLE(#104,2.);", "#104=IFCAXIS2PLACEMENT3D(#105,$,$);", "#105=IFCCARTESIANPOINT((0.,0.,0.));",
                   "#106=IFCPLANE(#104);")
SURFACE = "#100=IFCSURFACECURVESWEPTAREASOLID(#102,$,#101,{start},{end},#106);"


def test_surface_curve_sweep_around_a_closed_circle_is_a_ring():
    mesh, _ = build(SURFACE.format(start="$", end="$"), BAR, *CIRCLE_ON_PLANE)
    solid_checks(mesh)
    assert volume(mesh) == pytest.approx(0.08 * 2 * math.pi * 2, rel=1e-4)
    # x along the plane's normal: 0.2 thick in Z; 0.4 wide across the circle
    assert approx_box(mesh, (-2.2, -2.2, -0.1), (2.2, 2.2, 0.1), tol=1e-4)


def test_surface_curve_sweep_over_part_of_a_circle_is_capped_square_to_it():
    mesh, _ = build(SURFACE.format(start="0.", end=math.pi / 2), BAR, *CIRCLE_ON_PLANE)
    solid_checks(mesh)
    assert volume(mesh) == pytest.approx(0.08 * math.pi, rel=1e-4)
    # the end caps stand square to the circle: the start cap lies in y = 0, the end one in x = 0
    assert approx_box(mesh, (0, 0, -0.1), (2.2, 2.2, 0.1), tol=1e-5)


def test_surface_curve_sweep_on_an_unread_surface_says_so():
    records = (SURFACE.format(start="0.", end=math.pi / 2), BAR, *CIRCLE_ON_PLANE[:3],
               "#106=IFCBSPLINESURFACEWITHKNOTS(1,1,((#105,#105),(#105,#105)),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),"
               "(0.,1.),(0.,1.),.UNSPECIFIED.);")
    mesh, diagnostics = build(*records)
    solid_checks(mesh)
    assert diagnostics == [(100, "IfcSurfaceCurveSweptAreaSolid", "reference surface not read: frame carried along the directrix")]


@pytest.mark.parametrize("records, reason", [
    ((FIXED.format(start="$", end="$"), BAR, UP, *points_and_polyline((0, 0, 0), (0, 0, 0))), "Directrix has no length"),
    (("#100=IFCFIXEDREFERENCESWEPTAREASOLID(#102,$,#101,$,$,$);", BAR, *L_PATH), "Missing FixedReference"),
    ((FIXED.format(start="$", end="$"), BAR, "#190=IFCDIRECTION((0.,0.,0.));", *L_PATH), "FixedReference has no length"),
    ((FIXED.format(start="$", end="$"), "#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.,0.4);", UP, *L_PATH), None),  # no area
    (("#100=IFCDIRECTRIXCURVESWEPTAREASOLID(#102,$,$,$,$);", BAR), "Missing Directrix"),
])
def test_directrix_sweep_without_mesh(records, reason):
    mesh, diagnostics = build(*records)
    assert mesh is None
    assert len(diagnostics) == 1 and diagnostics[0][0] == 100
    if reason:
        assert diagnostics[0][2] == reason


# --- polygonal swept disks ----------------------------------------------------------------------

def polygonal(*pts, fillet=None, inner="$"):
    fillet = fillet or ("0.7" if len(pts) == 4 else "0.5")
    return build(f"#100=IFCSWEPTDISKSOLIDPOLYGONAL(#101,0.1,{inner},$,$,{fillet});", *points_and_polyline(*pts))


@pytest.mark.parametrize("pts, length", [
    # one corner rounded by 0.5: 1.5 + 1.5 straight, a quarter circle of radius 0.5
    ([(0, 0, 0), (2, 0, 0), (2, 2, 0)], 3 + math.pi / 4),
    # a closed square: four rounded corners, no caps
    ([(0, 0, 0), (2, 0, 0), (2, 2, 0), (0, 2, 0), (0, 0, 0)], 4 + math.pi),
    # a segment of 1 holds arcs of radius 0.5 at most at both its ends: the first arc (fillet 0.7) shrinks
    # (0.5 straight, a quarter arc of 0.5, nothing straight, another arc, 2.5 straight)
    ([(0, 0, 0), (1, 0, 0), (1, 1, 0), (1, 1, 3)], 3 + math.pi / 2),
])
def test_polygonal_disk_follows_the_rounded_polyline(pts, length):
    mesh, diagnostics = polygonal(*pts)
    solid_checks(mesh)
    assert volume(mesh) == pytest.approx(math.pi * 0.01 * length, rel=5e-4)
    assert diagnostics == []


def test_polygonal_disk_without_fillet_is_the_plain_swept_disk():
    pts = [(0, 0, 0), (2, 0, 0), (2, 2, 1)]
    plain, _ = build("#100=IFCSWEPTDISKSOLID(#101,0.1,$,$,$);", *points_and_polyline(*pts))
    for fillet in ("$", "0."):
        mesh, _ = polygonal(*pts, fillet=fillet)
        assert mesh.positions == plain.positions and mesh.indices == plain.indices


def test_polygonal_disk_with_a_bore():
    mesh, _ = polygonal((0, 0, 0), (2, 0, 0), (2, 2, 0), inner="0.05")
    solid_checks(mesh)
    assert volume(mesh) == pytest.approx(math.pi * (0.01 - 0.0025) * (3 + math.pi / 4), rel=5e-4)


@pytest.mark.parametrize("item, reason", [
    ("#100=IFCSWEPTDISKSOLIDPOLYGONAL(#101,0.,$,$,$,0.5);", "Radius must be positive"),
    ("#100=IFCSWEPTDISKSOLIDPOLYGONAL(#101,0.1,0.2,$,$,0.5);", "InnerRadius must be below Radius"),
])
def test_polygonal_disk_without_mesh(item, reason):
    mesh, diagnostics = build(item, *points_and_polyline((0, 0, 0), (1, 0, 0)))
    assert mesh is None and diagnostics == [(100, "IfcSweptDiskSolidPolygonal", reason)]


# --- sectioned solids along an alignment --------------------------------------------------------

SECTIONED = "#100=IFCSECTIONEDSOLIDHORIZONTAL(#101,(#102,#103),({stations}));"
WIDENING = ("#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);", "#103=IFCCIRCLEPROFILEDEF(.AREA.,$,$,1.);")


def test_sectioned_solid_blends_its_cross_sections_between_stations():
    """A 2 x 1 rectangle at 2 turning into a circle of radius 1 at 8 (different point counts): a
    prismatoid, whose volume Simpson's rule gives exactly from the two ends and the blended middle."""
    mesh, diagnostics = build(SECTIONED.format(stations="#150,#152"), *WIDENING, *STRAIGHT_ALIGNMENT,
                              *station("#150", "2."), *station("#152", "8."))
    solid_checks(mesh)
    assert diagnostics == []
    # upright and square to the directrix: x along it, the profile's x across (y), its y up (z)
    assert approx_box(mesh, (2, -1, -1), (8, 1, 1), tol=1e-4)
    # the middle section is the average of a rectangle and a circle matched by arc length: between
    # the two in area (2 and pi), so the volume lies between those of the solids of either alone
    assert 6 * 2 < volume(mesh) < 6 * math.pi


def test_sectioned_solid_of_similar_sections_is_exact():
    mesh, _ = build(SECTIONED.format(stations="#150,#152"), "#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);",
                    "#103=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,4.,3.);", *STRAIGHT_ALIGNMENT,
                    *station("#150", "2.", vertical="1."), *station("#152", "8.", lateral="1.", vertical="1."))
    solid_checks(mesh)
    # Simpson: ends 2 and 12, middle 3 x 2
    assert volume(mesh) == pytest.approx(6 / 6 * (2 + 12 + 4 * 6), rel=1e-6)
    # lifted by 1 throughout, moved 1 to the left (+y) by the last station
    assert approx_box(mesh, (2, -1, -0.5), (8, 3, 2.5), tol=1e-5)


@pytest.mark.parametrize("stations, reason", [
    (("#150", "8.", "#152", "2."), "Cross sections must follow each other along the directrix"),
    (("#150", "2.", "#152", "2."), "Cross sections must follow each other along the directrix"),
])
def test_sectioned_solid_without_mesh(stations, reason):
    mesh, diagnostics = build(SECTIONED.format(stations=f"{stations[0]},{stations[2]}"), *WIDENING, *STRAIGHT_ALIGNMENT,
                              *station(stations[0], stations[1]), *station(stations[2], stations[3]))
    assert mesh is None and diagnostics == [(100, "IfcSectionedSolidHorizontal", reason)]


def test_sectioned_solid_needs_a_position_for_every_cross_section():
    mesh, diagnostics = build("#100=IFCSECTIONEDSOLIDHORIZONTAL(#101,(#102,#103),(#150));", *WIDENING, *STRAIGHT_ALIGNMENT,
                              *station("#150", "2."))
    assert mesh is None and diagnostics == [(100, "IfcSectionedSolidHorizontal",
                                             "Cross sections and positions must pair up, two at least")]
