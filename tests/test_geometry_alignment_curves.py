"""Alignment curves (IFC4X3): IfcCurveSegment on lines, circles, clothoids and the other spirals,
composite curves of them parameterised by length, IfcGradientCurve; swept along by disks and
profiles."""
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


# --- spirals: curvature a function of the arc length ----------------------------------------------
# Each polynomial term A_n adds s^n / (A_n |A_n|^n) to the curvature; the sine term A adds
# sin(2 pi s / L) / A and the cosine term cos(pi s / L) / A, L the length of the segment.


def spiral_heading(polynomial=(), sine=None, cosine=None, length=None):
    """The heading after length s, integrated by hand from the curvature terms {order: A_n}."""
    def theta(s):
        t = sum(s ** (n + 1) / ((n + 1) * a * abs(a) ** n) for n, a in polynomial)
        if sine is not None:
            w = 2 * math.pi / length
            t += (1 - math.cos(w * s)) / (w * sine)
        if cosine is not None:
            w = math.pi / length
            t += math.sin(w * s) / (w * cosine)
        return t
    return theta


def curve_box(theta, length, steps=20000):
    """The box of the curve from the origin along +x with the given heading (midpoint rule)."""
    h, x, y = length / steps, 0.0, 0.0
    xs, ys = [0.0], [0.0]
    for k in range(steps):
        t = theta((k + 0.5) * h)
        x, y = x + math.cos(t) * h, y + math.sin(t) * h
        xs.append(x)
        ys.append(y)
    return (min(xs), min(ys)), (max(xs), max(ys))


THIN = 0.01  # a tube this thin shows the curve's own box within its radius


def thin_tube_along(parent, length):
    model = ostrel.parse(product(f"#100=IFCSWEPTDISKSOLID(#101,{THIN},$,$,$);", composite("#102"), *ORIGIN_2D,
                                 f"#630={parent};",
                                 segment("#102", "#600", "IFCLENGTHMEASURE(0.)", f"IFCLENGTHMEASURE({length!r})", "#630")))
    model.geometry_settings = FINE
    return model.get_geometry(1), [(d.item, d.reason) for d in model.geometry_diagnostics(1)]


def assert_follows(mesh, box, length):
    check_mesh(mesh)
    assert closed(mesh) and wrong_facing(mesh) == 0
    (x0, y0), (x1, y1) = box
    lo, hi = bbox(mesh)
    for got, want in zip(lo[:2] + hi[:2], (x0, y0, x1, y1)):
        assert abs(got - want) <= THIN + 1e-4
    # (the disk of radius THIN is a polygon of about 70 sides: 1.3e-3 less area)
    assert volume(mesh) == pytest.approx(math.pi * THIN * THIN * length, rel=3e-3)


@pytest.mark.parametrize("parent, length, heading", [
    # the constant term alone: a circle of radius 10 (the other terms too weak to count)
    ("IFCCOSINESPIRAL(#600,1.E15,10.)", 5 * math.pi, spiral_heading([(0, 10.0)])),
    ("IFCSEVENTHORDERPOLYNOMIALSPIRAL(#600,1.E9,$,$,$,$,$,$,-10.)", 5 * math.pi, spiral_heading([(0, -10.0)])),
    # a linear term alone is the clothoid of that constant
    ("IFCSECONDORDERPOLYNOMIALSPIRAL(#600,1.E9,10.,$)", 10.0, spiral_heading([(1, 10.0)])),
    ("IFCSINESPIRAL(#600,1.E15,-10.,$)", 10.0, spiral_heading([(1, -10.0)])),
    # the highest terms, either way
    ("IFCSECONDORDERPOLYNOMIALSPIRAL(#600,12.,$,$)", 15.0, spiral_heading([(2, 12.0)])),
    ("IFCTHIRDORDERPOLYNOMIALSPIRAL(#600,-12.,$,$,$)", 15.0, spiral_heading([(3, -12.0)])),
    ("IFCSEVENTHORDERPOLYNOMIALSPIRAL(#600,14.,$,$,$,$,$,$,$)", 16.0, spiral_heading([(7, 14.0)])),
    # every term at once
    ("IFCTHIRDORDERPOLYNOMIALSPIRAL(#600,30.,-25.,20.,-40.)", 20.0,
     spiral_heading([(3, 30.0), (2, -25.0), (1, 20.0), (0, -40.0)])),
    # the waves run over the segment's length
    ("IFCSINESPIRAL(#600,3.,$,$)", 20.0, spiral_heading(sine=3.0, length=20.0)),
    ("IFCSINESPIRAL(#600,-4.,15.,30.)", 12.0, spiral_heading([(1, 15.0), (0, 30.0)], sine=-4.0, length=12.0)),
    ("IFCCOSINESPIRAL(#600,5.,$)", 20.0, spiral_heading(cosine=5.0, length=20.0)),
    ("IFCCOSINESPIRAL(#600,-5.,25.)", 8.0, spiral_heading([(0, 25.0)], cosine=-5.0, length=8.0)),
])
def test_spiral_segment_follows_its_curvature(parent, length, heading):
    mesh, diagnostics = thin_tube_along(parent, length)
    assert diagnostics == []
    assert_follows(mesh, curve_box(heading, length), length)


def test_linear_term_alone_is_the_clothoid():
    spiral, _ = thin_tube_along("IFCTHIRDORDERPOLYNOMIALSPIRAL(#600,1.E9,$,10.,$)", 10.0)
    clothoid, _ = thin_tube_along("IFCCLOTHOID(#600,10.)", 10.0)
    assert approx_box(spiral, *bbox(clothoid), tol=1e-6)


@pytest.mark.parametrize("parent, length", [
    ("IFCCLOTHOID(#600,-10.)", 10.0),
    # on its own a spiral runs to its smallest term: here the linear one, the rest too weak to count
    ("IFCSEVENTHORDERPOLYNOMIALSPIRAL(#600,1.E9,$,$,$,$,$,-10.,1.E12)", 10.0),
])
def test_spiral_on_its_own_runs_to_its_smallest_term(parent, length):
    model = ostrel.parse(product(f"#100=IFCSWEPTDISKSOLID(#630,{THIN},$,$,$);", *ORIGIN_2D, f"#630={parent};"))
    model.geometry_settings = FINE
    assert_follows(model.get_geometry(1), curve_box(spiral_heading([(1, -10.0)]), length), length)


def test_the_same_sine_spiral_in_segments_of_two_lengths():
    """The wave spans each segment that uses the spiral: over 20 it turns back to its first heading
    at the end, and over 10 as well, so both end on the x axis's heading, at different places."""
    for length in (10.0, 20.0):
        mesh, _ = thin_tube_along("IFCSINESPIRAL(#600,3.,$,$)", length)
        assert_follows(mesh, curve_box(spiral_heading(sine=3.0, length=length), length), length)


@pytest.mark.parametrize("parent, reason", [
    ("IFCSECONDORDERPOLYNOMIALSPIRAL(#600,$,10.,$)", "Missing spiral term"),
    ("IFCSEVENTHORDERPOLYNOMIALSPIRAL(#600,10.,$,$,0.,$,$,$,$)", "Spiral term must not be zero"),
    ("IFCSINESPIRAL(#600,0.,$,$)", "Spiral term must not be zero"),
    # a septic term whose curvature, 1 / A^8, is beyond any float
    ("IFCSEVENTHORDERPOLYNOMIALSPIRAL(#600,1.E-50,$,$,$,$,$,$,$)", "Spiral term too small"),
    ("IFCCOSINESPIRAL(#600,$,10.)", "Missing CosineTerm"),
])
def test_broken_spiral_gives_no_mesh(parent, reason):
    mesh, diagnostics = thin_tube_along(parent, 10.0)
    assert mesh is None
    assert len(diagnostics) == 1 and diagnostics[0][0] == 100 and reason in diagnostics[0][1]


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


# A level, straight plan of 100 at elevation 10 (the base of the cant curves below).
LEVEL_GRADIENT = ["#106=IFCGRADIENTCURVE((#104),.F.,#107,$);", "#107=IFCCOMPOSITECURVE((#108),.F.);", *ORIGIN_2D, *LINE,
                  segment("#108", "#600", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(100.)", "#610"),
                  segment("#104", "#504", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(100.)", "#610"),
                  *placement("#504", 0.0, 10.0, first=505)]


def cant_segment(name, distance, length, elevation, roll=0.0):
    """A cant segment whose placement stands at the distance along, lifted by the elevation and
    rolled about the track by the angle (its Axis tilted sideways)."""
    n = int(name[1:])
    return [segment(name, f"#{n + 1}", "IFCLENGTHMEASURE(0.)", f"IFCLENGTHMEASURE({length!r})", "#610"),
            f"#{n + 1}=IFCAXIS2PLACEMENT3D(#{n + 2},#{n + 3},#{n + 4});",
            f"#{n + 2}=IFCCARTESIANPOINT(({distance!r},0.,{elevation!r}));",
            f"#{n + 3}=IFCDIRECTION((0.,{math.sin(roll)!r},{math.cos(roll)!r}));", f"#{n + 4}=IFCDIRECTION((1.,0.,0.));"]


def test_cant_curve_lifts_its_base_by_the_deviating_elevation():
    """Rolled segments (the cant) whose placements rise by 0.5 over the first 40 and then stay: the
    reference line climbs with them and follows its base curve in plan; the roll turns no point."""
    records = ["#101=IFCSEGMENTEDREFERENCECURVE((#700,#710,#720),.F.,#106,$);", *LEVEL_GRADIENT,
               *cant_segment("#700", 0.0, 40.0, 0.0, 0.02), *cant_segment("#710", 40.0, 20.0, 0.5, 0.04),
               *cant_segment("#720", 60.0, 40.0, 0.5)]
    mesh, diagnostics = tube(records)
    check_mesh(mesh)
    assert closed(mesh) and wrong_facing(mesh) == 0
    assert diagnostics == []
    lift = R * 0.5 / math.hypot(40, 0.5)  # the start cap stands square to the climb
    assert approx_box(mesh, (-lift, -R, 10 - R), (100, R, 10.5 + R), tol=1e-4)
    assert volume(mesh) == pytest.approx(math.pi * R * R * (math.hypot(40, 0.5) + 60), rel=3e-4)


def test_level_cant_curve_is_its_base_curve():
    level, _ = tube(["#101=IFCSEGMENTEDREFERENCECURVE((#700,#710),.F.,#106,$);", *LEVEL_GRADIENT,
                     *cant_segment("#700", 0.0, 50.0, 0.0, 0.03), *cant_segment("#710", 50.0, 50.0, 0.0)])
    base, _ = tube(["#101=IFCGRADIENTCURVE((#104),.F.,#107,$);", *LEVEL_GRADIENT[1:]])
    check_mesh(level)
    assert approx_box(level, *bbox(base), tol=1e-9)
    assert volume(level) == pytest.approx(volume(base), rel=1e-9)


@pytest.mark.parametrize("records", [
    [composite("#102"), *ORIGIN_2D, CLOTHOID[0].format(a="0."),
     segment("#102", "#600", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(10.)", "#630")],
    [composite("#102"), *ORIGIN_2D, segment("#102", "#600", "IFCLENGTHMEASURE(0.)", "IFCLENGTHMEASURE(10.)", "$")],
    [composite("#102"), *ORIGIN_2D, *LINE, segment("#102", "#600", "$", "IFCLENGTHMEASURE(10.)", "#610")],
    ["#101=IFCGRADIENTCURVE((),.F.,#610,$);", *LINE],
    # cant segments out of order along their base
    ["#101=IFCSEGMENTEDREFERENCECURVE((#700,#710),.F.,#106,$);", *LEVEL_GRADIENT,
     *cant_segment("#700", 50.0, 50.0, 0.0), *cant_segment("#710", 0.0, 50.0, 0.0)],
    ["#101=IFCSEGMENTEDREFERENCECURVE((#700),.F.,$,$);", *LEVEL_GRADIENT, *cant_segment("#700", 0.0, 50.0, 0.0)],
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
