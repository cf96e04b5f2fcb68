"""Boolean differences of extrusions cut through along their own axis, which are made on the
profiles (a column or beam less extrusions parallel to it), against the exact solids; cuts of
any other kind stay with the solids' boolean and are checked beside them."""
import math
import random

import pytest

import ostrel
from conftest import FIXTURES, step
from geometry_helpers import ORIGIN, area, bbox, mesh_of, volume
from test_geometry_booleans import check_solid

DOWN = "#994=IFCDIRECTION((0.,0.,-1.));"
ALONG_X = "#995=IFCDIRECTION((1.,0.,0.));"
ALONG_Y = "#996=IFCDIRECTION((0.,1.,0.));"


def rectangle(item, width, height, centre=(0.0, 0.0), base=(0.0, 0.0, 0.0), depth=3.0, direction="#991", axis="$",
              ref="$"):
    """An extruded rectangle `item` (records item..item+5): width x height around `centre` in its
    profile plane, the placement at `base`, extruded by `depth` along `direction`."""
    return (
        f"#{item}=IFCEXTRUDEDAREASOLID(#{item + 1},#{item + 2},{direction},{depth!r});",
        f"#{item + 1}=IFCRECTANGLEPROFILEDEF(.AREA.,$,#{item + 3},{width!r},{height!r});",
        f"#{item + 3}=IFCAXIS2PLACEMENT2D(#{item + 4},$);",
        f"#{item + 4}=IFCCARTESIANPOINT(({centre[0]!r},{centre[1]!r}));",
        f"#{item + 2}=IFCAXIS2PLACEMENT3D(#{item + 5},{axis},{ref});",
        f"#{item + 5}=IFCCARTESIANPOINT(({base[0]!r},{base[1]!r},{base[2]!r}));",
    )


# The prism cut: 4 x 2 (x in [-2, 2], y in [-1, 1]), z in [0, 3]: 24 m3, 52 m2.
BASE = rectangle(100, 4.0, 2.0)
# A bar 1 wide across it at x = 0, through its height with room to spare.
BAR = rectangle(110, 1.0, 4.0, base=(0.0, 0.0, -1.0), depth=5.0)
# What the bar leaves: two boxes 1.5 x 2 x 3.
WEDGE = math.radians(2.0)
TWO_PIECES = (18.0, 2 * 2 * (1.5 * 2 + 1.5 * 3 + 2 * 3))


def difference(first, second, item=150):
    return f"#{item}=IFCBOOLEANRESULT(.DIFFERENCE.,{first},{second});"


@pytest.mark.parametrize(
    "records, expected_volume, expected_area",
    [
        ((*BAR, difference("#100", "#110")), *TWO_PIECES),
        # Caps flush with the prism's, short of them by a rounding error, or swept downwards.
        ((*rectangle(110, 1.0, 4.0), difference("#100", "#110")), *TWO_PIECES),
        ((*rectangle(110, 1.0, 4.0, base=(0.0, 0.0, 1e-10), depth=3.0 - 2e-10), difference("#100", "#110")), *TWO_PIECES),
        ((DOWN, *rectangle(110, 1.0, 4.0, base=(0.0, 0.0, 4.0), depth=5.0, direction="#994"), difference("#100", "#110")),
         *TWO_PIECES),
        # A profile 4 x 1 turned a quarter about the axis is the bar again.
        ((ALONG_Y, *rectangle(110, 4.0, 1.0, base=(0.0, 0.0, -1.0), depth=5.0, ref="#996"), difference("#100", "#110")),
         *TWO_PIECES),
        # A corner notch 0.5 x 0.5, and a hole 1 x 1 in the middle.
        ((*rectangle(110, 1.0, 1.0, centre=(2.0, 1.0), base=(0.0, 0.0, -1.0), depth=5.0), difference("#100", "#110")),
         (8 - 0.25) * 3, 2 * (8 - 0.25) + 12 * 3),
        ((*rectangle(110, 1.0, 1.0, base=(0.0, 0.0, -1.0), depth=5.0), difference("#100", "#110")),
         (8 - 1) * 3, 2 * (8 - 1) + (12 + 4) * 3),
        # A chain of cuts under a CSG solid: the bar, then both notches of one side.
        ((*BAR, *rectangle(120, 1.0, 1.0, centre=(2.0, 1.0), base=(0.0, 0.0, -1.0), depth=5.0),
          *rectangle(130, 1.0, 1.0, centre=(-2.0, 1.0), base=(0.0, 0.0, -1.0), depth=5.0), "#150=IFCCSGSOLID(#153);",
          difference("#100", "#110", 151), difference("#151", "#120", 152), difference("#152", "#130", 153)),
         18.0 - 2 * 0.75, TWO_PIECES[1] - 2 * 2 * 0.25),
        # A hollow rectangle (wall 0.25) less the bar: two channel pieces.
        (("#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,3.);", "#101=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,4.,2.,0.25,$,$);",
          *BAR, difference("#100", "#110")), (2.75 - 0.5) * 3, None),
        # Everything above the line at 2 degrees through the corner (-2, -1): a sharp wedge stays
        # whole, tip included.
        ((f"#997=IFCDIRECTION(({math.cos(WEDGE)!r},{math.sin(WEDGE)!r},0.));",
          *rectangle(110, 12.0, 10.0, centre=(4.0, 5.0), base=(-2.0, -1.0, -1.0), depth=5.0, ref="#997"),
          difference("#100", "#110")),
         3 * 8 * math.tan(WEDGE), 2 * 8 * math.tan(WEDGE) + 3 * (4 + 4 * math.tan(WEDGE) + 4 / math.cos(WEDGE))),
    ],
    ids=["through", "flush", "rounding-short", "downwards", "turned", "notch", "hole", "csg-chain", "hollow", "wedge"],
)
def test_cuts_through_along_the_axis(records, expected_volume, expected_area):
    mesh = mesh_of(*BASE, *records, items="#150")
    # Positions are 32-bit: the wedge's tip is rounded to a part in 1e7.
    check_solid(mesh, expected_volume, rel=1e-6)
    if expected_area is not None:
        assert area(mesh) == pytest.approx(expected_area, rel=1e-6)


@pytest.mark.parametrize(
    "records, expected_volume",
    [
        # A pocket from the top: the cutter stops at z = 1.
        ((*rectangle(110, 1.0, 1.0, base=(0.0, 0.0, 1.0), depth=5.0), difference("#100", "#110")), 24 - 2),
        # A square hole across the prism, along x at mid-height.
        ((ALONG_X, ALONG_Y, *rectangle(110, 1.0, 1.0, centre=(0.0, 1.5), base=(-3.0, 0.0, 0.0), depth=6.0, axis="#995",
                                       ref="#996"), difference("#100", "#110")), 24 - 4),
        # A cut prism joined to a box beside it, and a union of two prisms.
        ((*BAR, *rectangle(120, 1.0, 2.0, centre=(3.0, 0.0)), difference("#100", "#110", 151),
          "#150=IFCBOOLEANRESULT(.UNION.,#151,#120);"), 18 + 6),
        ((*rectangle(110, 2.0, 2.0, centre=(2.0, 0.0)), "#150=IFCBOOLEANRESULT(.UNION.,#100,#110);"), 24 + 6),
        # An intersection is left to the engine even when the axes agree.
        ((*BAR, "#150=IFCBOOLEANRESULT(.INTERSECTION.,#100,#110);"), 6),
    ],
    ids=["pocket", "crosswise", "cut-then-union", "union", "intersection"],
)
def test_other_cuts_go_to_the_solids_boolean(records, expected_volume):
    check_solid(mesh_of(*BASE, *records, items="#150"), expected_volume, rel=1e-9)


@pytest.mark.parametrize("gap", [1e-9, 1e-7, -1e-7], ids=["hair-apart", "rounding-apart", "rounding-overlap"])
def test_cutters_that_meet_a_hair_apart_leave_no_fin(gap):
    # The lower half is cut away by two cutters that should meet at x = 0 but lie a rounding error
    # apart (or overlap by one): the upper half stays, 4 x 1 x 3, without a sheet between them.
    records = (*rectangle(110, 3.0, 2.0, centre=(-1.5, -1.0), base=(0.0, 0.0, -1.0), depth=5.0),
               *rectangle(120, 3.0, 2.0, centre=(1.5 + gap, -1.0), base=(0.0, 0.0, -1.0), depth=5.0),
               difference("#100", "#110", 151), difference("#151", "#120"))
    mesh = mesh_of(*BASE, *records, items="#150")
    check_solid(mesh, 12.0, rel=1e-6)
    assert area(mesh) == pytest.approx(2 * (4 + 12 + 3), rel=1e-6)
    lo, hi = bbox(mesh)
    assert lo[1] == pytest.approx(0.0, abs=1e-6) and hi[1] == pytest.approx(1.0, abs=1e-6)


def test_a_slit_thinner_than_a_rounding_error_closes():
    slit = rectangle(110, 1e-9, 2.0, centre=(0.0, -1.0), base=(0.0, 0.0, -1.0), depth=5.0)
    mesh = mesh_of(*BASE, *slit, difference("#100", "#110"), items="#150")
    check_solid(mesh, 24.0, rel=1e-9)
    assert area(mesh) == pytest.approx(52.0, rel=1e-9)


def test_a_prism_cut_away_entirely_has_no_geometry():
    model = ostrel.parse(step(*ORIGIN, "#1=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,$,#2,$,$);", "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
                              "#3=IFCSHAPEREPRESENTATION($,'Body','X',(#150));", *BASE,
                              *rectangle(110, 5.0, 3.0, base=(0.0, 0.0, -1.0), depth=5.0), difference("#100", "#110")))
    assert model.get_geometry(1) is None
    assert [(d.item, d.reason) for d in model.geometry_diagnostics(1)] == [(150, "no geometry")]


def rational_arc(start, pole, end, weight, samples=20000):
    """Points of a rational quadratic B-spline with one inner weight, densely."""
    points = []
    for k in range(samples + 1):
        t = k / samples
        b = ((1 - t) ** 2, 2 * t * (1 - t) * weight, t**2)
        points.append(tuple(sum(bi * p[i] for bi, p in zip(b, (start, pole, end))) / sum(b) for i in (0, 1)))
    return points


def test_the_fixture_column_is_cut_into_its_stadium_shape():
    # A 5 x 5 x 12 ft column (#85) less four extrusions through it (#86..#89) that meet a hair
    # apart: what is left is a rectangle 3.955 - 1.045 ft by 5 - 2 x 0.956 ft with, on two
    # opposite sides, the bulge between the line x = 0.956 ft and the rational B-spline arc #83
    # (mirrored by #84). No fin is left where the cutters meet.
    path = FIXTURES / "step" / "bentley_csg_bspline_ft.ifc"
    if not path.exists():
        pytest.skip(f"fixture {path} is absent")
    foot = 0.3048
    arc = rational_arc((0.956291803881234, 1.04497142562336), (-0.779440919320866, 2.49999990541339),
                       (0.956291697670604, 3.95502848536745), 0.686092555210775)
    bulge_area = abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(arc, arc[1:] + arc[:1]))) / 2
    arc_length = sum(math.dist(a, b) for a, b in zip(arc, arc[1:]))
    chord = arc[-1][1] - arc[0][1]
    side = 5 - 2 * 0.956291803881234
    section = (chord * side + 2 * bulge_area) * foot**2
    perimeter = (2 * side + 2 * arc_length) * foot
    height = 12 * foot
    width = side + 2 * (arc[0][0] - min(x for x, _ in arc))

    mesh = ostrel.from_file(str(path)).get_geometry(57)
    check_solid(mesh, section * height, rel=2e-3)  # the arcs drawn as chords at the default tolerance
    lo, hi = bbox(mesh)
    assert sorted((hi[0] - lo[0], hi[1] - lo[1])) == pytest.approx(sorted((chord * foot, width * foot)), abs=1e-5)
    assert area(mesh) == pytest.approx(2 * section + perimeter * height, rel=2e-3)


def random_cutters(seed, count=3):
    """Rectangles through the prism at random places and turns about its axis: each as an
    extrusion and as the same IfcBlock (which the solids' boolean cuts)."""
    rng = random.Random(seed)
    extrusions, blocks, chain = [], [], "#100"
    for k in range(count):
        item = 200 + 20 * k
        width, height = rng.uniform(0.2, 1.5), rng.uniform(0.2, 1.5)
        angle = rng.uniform(0, math.pi)
        origin = (rng.uniform(-2.5, 2.5), rng.uniform(-1.5, 1.5), rng.uniform(-2, -0.5))
        axes = (f"#{item + 10}=IFCDIRECTION(({math.cos(angle)!r},{math.sin(angle)!r},0.));",)
        extrusions += [*axes, *rectangle(item, width, height, centre=(width / 2, height / 2), base=origin, depth=6.0,
                                         ref=f"#{item + 10}"), difference(chain, f"#{item}", item + 11)]
        blocks += [*axes, *rectangle(item, width, height, base=origin, ref=f"#{item + 10}")[4:],
                   f"#{item}=IFCBLOCK(#{item + 2},{width!r},{height!r},6.);", difference(chain, f"#{item}", item + 11)]
        chain = f"#{item + 11}"
    return extrusions, blocks, chain


@pytest.mark.parametrize("seed", range(8))
def test_prism_cuts_agree_with_the_solids_boolean(seed):
    extrusions, blocks, root = random_cutters(seed)
    on_profiles = mesh_of(*BASE, *extrusions, items=root)
    by_engine = mesh_of(*BASE, *blocks, items=root)
    if by_engine is None:
        assert on_profiles is None
        return
    assert volume(by_engine) < 24 - 0.1  # the cutters reach the prism
    check_solid(on_profiles, volume(by_engine), rel=1e-9)
    assert area(on_profiles) == pytest.approx(area(by_engine), rel=1e-9)
    assert [*bbox(on_profiles)[0], *bbox(on_profiles)[1]] == pytest.approx([*bbox(by_engine)[0], *bbox(by_engine)[1]], abs=1e-9)
