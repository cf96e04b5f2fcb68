"""Alignment curves (IFC4X3): IfcCurveSegment on lines, circles and clothoids, composite curves of
them parameterised by length, IfcGradientCurve; swept along by disks and profiles."""
import math

import pytest

import ostrel
from conftest import STEP_DIR
from geometry_helpers import FINE, approx_box, bbox, check_mesh, closed, product, volume, wrong_facing

R = 0.1  # the tube swept along each curve


def tube(curve_records, settings=FINE):
    model = ostrel.parse(product(f"#100=IFCSWEPTDISKSOLID(#101,{R},$,$,$);", *curve_records))
    model.geometry_settings = settings
    return model.get_geometry(1), [(d.item, d.reason) for d in model.geometry_diagnostics(1)]


def placement(name, x, y, dx=1.0, dy=0.0, first=500):
    return [f"{name}=IFCAXIS2PLACEMENT2D(#{first},#{first + 1});", f"#{first}=IFCCARTESIANPOINT(({x!r},{y!r}));",
            f"#{first + 1}=IFCDIRECTION(({dx!r},{dy!r}));"]


ORIGIN_2D = ["#600=IFCAXIS2PLACEMENT2D(#601,$);", "#601=IFCCARTESIANPOINT((0.,0.));"]
LINE = ["#610=IFCLINE(#611,#612);", "#611=IFCCARTESIANPOINT((0.,0.));", "#612=IFCVECTOR(#613,1.);", "#613=IFCDIRECTION((1.,0.));"]
CIRCLE = ["#620=IFCCIRCLE(#600,10.);"]
CLOTHOID = ["#630=IFCCLOTHOID(#600,{a});"]


def segment(name, place, start, length, parent):
    return f"{name}=IFCCURVESEGMENT(.CONTINUOUS.,{place},{start},{length},{parent});"


def composite(*segments):
    return f"#101=IFCCOMPOSITECURVE(({','.join(segments)}),.F.);"


def straight_then_arc(sweep):
    """10 along +x, then a quarter circle of radius 10 placed where the line ends."""
    return [composite("#102", "#103"), *ORIGIN_2D, *LINE, *CIRCLE,
            segment("#102", "#600", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(10.)", "#610"),
            segment("#103", "#504", "IFCLENGTHMEASURE(0.)", f"IFCPARAMETERVALUE({sweep!r})", "#620"),
            *placement("#504", 10.0, 0.0, first=505)]


@pytest.mark.parametrize("sweep, end_y", [(math.pi / 2, 10.0), (-math.pi / 2, -10.0)])
def test_arc_segment_starts_where_placed_and_turns_either_way(sweep, end_y):
    """The circle's own start (10, 0), running north, is moved onto the placement running east: a
    positive angle turns left, a negative one right; the arc ends heading north or south."""
    mesh, diagnostics = tube(straight_then_arc(sweep))
    check_mesh(mesh)
    assert closed(mesh) and wrong_facing(mesh) == 0
    lo, hi = (0, min(end_y, 0) - R * (end_y > 0), -R), (20 + R, max(end_y, 0) + R * (end_y < 0), R)
    assert approx_box(mesh, lo, hi, tol=2e-4)
    # (the tube's cross-section is a polygon of about 220 sides: 1.3e-4 less area than the disk)
    assert volume(mesh) == pytest.approx(math.pi * R * R * (10 + 5 * math.pi), rel=3e-4)
    assert diagnostics == []


def fresnel_point(a, s, steps=20000):
    """The clothoid's point after length s, by the midpoint rule (independent of the library)."""
    h = s / steps
    x = sum(math.cos(((k + 0.5) * h) ** 2 / (2 * a * abs(a))) for k in range(steps)) * h
    y = sum(math.sin(((k + 0.5) * h) ** 2 / (2 * a * abs(a))) for k in range(steps)) * h
    return x, y


@pytest.mark.parametrize("a", [10.0, -10.0])
def test_clothoid_segment_ends_where_the_spiral_does(a):
    records = [composite("#102"), *ORIGIN_2D, CLOTHOID[0].format(a=a),
               segment("#102", "#600", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(10.)", "#630")]
    mesh, _ = tube(records)
    check_mesh(mesh)
    assert closed(mesh)
    x, y = fresnel_point(a, 10.0)
    heading = 100 / (2 * a * abs(a))  # 0.5 rad, left for a positive constant
    # the end cap is a disk square to the heading (to the last chord, within 3e-4): its centre is the
    # curve's end point
    lo, hi = bbox(mesh)
    far_x = x + R * abs(math.sin(heading))
    assert hi[0] == pytest.approx(far_x, abs=3e-4)
    assert (hi[1] if a > 0 else -lo[1]) == pytest.approx(abs(y) + R * math.cos(heading), abs=3e-4)
    assert volume(mesh) == pytest.approx(math.pi * R * R * 10, rel=3e-4)


def test_gradient_curve_lifts_the_plan_by_its_elevation():
    """A straight plan of 100 with an elevation rising 2 % from 10 over the first 50 (a line in the
    distance-height plane), then level."""
    slope = math.hypot(1, 0.02)
    records = ["#101=IFCGRADIENTCURVE((#104,#105),.F.,#106,$);", "#106=IFCCOMPOSITECURVE((#102),.F.);", *ORIGIN_2D, *LINE,
               segment("#102", "#600", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(100.)", "#610"),
               segment("#104", "#504", "IFCLENGTHMEASURE(0.)", f"IFCLENGTHMEASURE({50 * slope!r})", "#610"),
               *placement("#504", 0.0, 10.0, 1 / slope, 0.02 / slope, first=505),
               segment("#105", "#507", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(50.)", "#610"),
               *placement("#507", 50.0, 11.0, first=508)]
    mesh, diagnostics = tube(records)
    check_mesh(mesh)
    assert closed(mesh) and wrong_facing(mesh) == 0
    # the start cap stands square to the 2 % climb, reaching back by R sin
    assert approx_box(mesh, (-R * 0.02 / slope, -R, 10 - R), (100, R, 11 + R), tol=1e-4)
    assert volume(mesh) == pytest.approx(math.pi * R * R * (50 * slope + 50), rel=3e-4)
    assert diagnostics == []


@pytest.mark.parametrize("records", [
    [composite("#102"), *ORIGIN_2D, CLOTHOID[0].format(a="0."),
     segment("#102", "#600", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(10.)", "#630")],
    [composite("#102"), *ORIGIN_2D, segment("#102", "#600", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(10.)", "$")],
    [composite("#102"), *ORIGIN_2D, *LINE, segment("#102", "#600", "$", "IFCLENGTHMEASURE(10.)", "#610")],
    ["#101=IFCGRADIENTCURVE((),.F.,#610,$);", *LINE],
])
def test_broken_alignment_curve_gives_no_mesh(records):
    mesh, diagnostics = tube(records)
    assert mesh is None
    assert [d[0] for d in diagnostics] == [100]


# The two sweeps along the same published alignment: a trapezoid (8 wide at the top, 10 at the
# bottom, 1 deep: area 9) along the gradient curve from distance 300. Along the plan, the arc of
# radius 500 turning right that starts at (549.663, -7.488) heading -0.15 rad reaches (598.66, -17.45)
# heading -0.25 rad 50 further on, and (692.40, -51.65) heading -0.45 rad 150 further on; the end
# cap, 5 either side of it, reaches 5 sin(heading) further in x.
ALIGNMENT_SWEEPS = [("acca_directrix_derived_sweep.ifc", 113, 400, 692.40 + 5 * math.sin(0.45)),
                    ("acca_fixed_reference_sweep.ifc", 107, 300, 598.66 + 5 * math.sin(0.25))]


@pytest.mark.skipif(not STEP_DIR.is_dir(), reason=f"real STEP fixtures not found at {STEP_DIR}")
@pytest.mark.parametrize("name, product_id, length, far_x", ALIGNMENT_SWEEPS)
def test_sweeps_along_a_published_alignment(name, product_id, length, far_x):
    model = ostrel.from_file(STEP_DIR / name)
    mesh = model.get_geometry(product_id)
    check_mesh(mesh)
    assert closed(mesh, digits=4) and wrong_facing(mesh) == 0
    assert volume(mesh) == pytest.approx(9 * length, rel=1e-3)
    lo, hi = bbox(mesh)
    origin = mesh.origin
    assert lo[0] + origin[0] == pytest.approx(300, abs=0.01)
    assert hi[0] + origin[0] == pytest.approx(far_x, abs=0.05)
    # the top edge follows the elevation: 150 - 0.1 % x 300 at the start, the sag curve's bottom
    # (149.52) less the depth of 1 further on
    assert hi[2] + origin[2] == pytest.approx(149.7, abs=0.01)
    assert lo[2] + origin[2] == pytest.approx(148.52, abs=0.01)


@pytest.mark.skipif(not STEP_DIR.is_dir(), reason=f"real STEP fixtures not found at {STEP_DIR}")
def test_sectioned_solid_along_a_published_alignment():
    """The same alignment with cross-sections at 300 (the trapezoid of area 9) and 500 (one of area
    3, 4 wide at the bottom): Simpson's rule, 200 / 6 x (9 + 3 + 4 x 6), gives 1200 exactly."""
    model = ostrel.from_file(STEP_DIR / "acca_sectioned_solid_horizontal.ifc")
    mesh = model.get_geometry(113)
    check_mesh(mesh)
    assert closed(mesh, digits=4) and wrong_facing(mesh) == 0
    assert volume(mesh) == pytest.approx(1200, rel=1e-3)
    lo, hi = bbox(mesh)
    assert lo[0] + mesh.origin[0] == pytest.approx(300, abs=0.01)
    assert hi[1] + mesh.origin[1] == pytest.approx(5, abs=0.01)  # still on the straight: 10 wide
