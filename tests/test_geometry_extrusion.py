"""Extruded area solids: profiles, directions, counts, extents, normals and winding."""
import math

import pytest

from geometry_helpers import (FINE, MM_UNITS, approx_box, bbox, check_mesh, closed, mesh_of, outward, volume,
                              winding_matches_normals)

RECT = "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.2,5.);"


def solid(profile="#101", direction="#991", depth="3.", position="#993"):
    return f"#100=IFCEXTRUDEDAREASOLID({profile},{position},{direction},{depth});"


def test_box_extent_counts_normals_and_winding():
    mesh = mesh_of(solid(), RECT)
    check_mesh(mesh)
    assert (mesh.vertex_count, mesh.triangle_count) == (24, 12)
    assert approx_box(mesh, (-0.1, -2.5, 0), (0.1, 2.5, 3))
    assert mesh.normals[:3] == [0.0, 0.0, -1.0] and mesh.normals[12:15] == [0.0, 0.0, 1.0]
    assert outward(mesh) and winding_matches_normals(mesh)


@pytest.mark.parametrize("points", [[(0, 0), (1, 0), (1, 1), (0, 1)], [(0, 0), (0, 1), (1, 1), (1, 0)]])
def test_walls_point_out_whatever_the_loop_orientation(points):
    pts = [f"#{110 + i}=IFCCARTESIANPOINT(({x}.,{y}.));" for i, (x, y) in enumerate(points)]
    ids = ",".join(f"#{110 + i}" for i in range(4))
    mesh = mesh_of(solid(), "#101=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#102);", f"#102=IFCPOLYLINE(({ids}));", *pts)
    assert (mesh.vertex_count, mesh.triangle_count) == (24, 12)
    assert outward(mesh) and winding_matches_normals(mesh)
    # the wall along y = 0 faces -y
    normals = {tuple(mesh.normals[3 * i:3 * i + 3]) for i in range(8, 24)}
    assert (0.0, -1.0, 0.0) in normals and (0.0, 1.0, 0.0) in normals


def test_millimetre_file_scales_to_metres():
    mesh = mesh_of(solid(depth="3000."), "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1000.,1000.);", *MM_UNITS)
    assert approx_box(mesh, (-0.5, -0.5, 0), (0.5, 0.5, 3.0))


def test_downward_direction():
    mesh = mesh_of(solid(direction="#120"), RECT, "#120=IFCDIRECTION((0.,0.,-1.));")
    assert approx_box(mesh, (-0.1, -2.5, -3), (0.1, 2.5, 0))
    assert outward(mesh) and winding_matches_normals(mesh)


def test_nearly_vertical_direction_is_vertical():
    mesh = mesh_of(solid(direction="#120"), RECT, "#120=IFCDIRECTION((0.0005,0.,1.));")
    assert approx_box(mesh, (-0.1, -2.5, 0), (0.1, 2.5, 3))


def test_tilted_direction_builds_an_oblique_prism():
    # direction (1, 0, 1) normalised, depth 3: the top cap is the profile moved by 3 along it.
    mesh = mesh_of(solid(direction="#120", depth="3."), "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);",
                   "#120=IFCDIRECTION((1.,0.,1.));")
    s = 3 / math.sqrt(2)
    assert approx_box(mesh, (-1, -1, 0), (1 + s, 1, s))
    top = [tuple(mesh.positions[3 * i:3 * i + 3]) for i in range(4, 8)]
    assert all(abs(z - s) < 1e-5 for _, _, z in top)
    assert sorted(round(x - s, 5) for x, _, _ in top) == [-1, -1, 1, 1]
    assert (mesh.vertex_count, mesh.triangle_count) == (24, 12)
    assert winding_matches_normals(mesh) and outward(mesh)


def test_tilted_downward_direction():
    mesh = mesh_of(solid(direction="#120", depth="2."), "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,2.);",
                   "#120=IFCDIRECTION((0.,1.,-1.));")
    s = 2 / math.sqrt(2)
    assert approx_box(mesh, (-1, -1, -s), (1, 1 + s, 0))
    assert winding_matches_normals(mesh) and outward(mesh)


def test_horizontal_direction_turns_the_prism():
    mesh = mesh_of(solid(direction="#120"), "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);", "#120=IFCDIRECTION((1.,0.,0.));")
    lo, hi = bbox(mesh)
    assert abs(lo[0]) < 1e-6 and abs(hi[0] - 3) < 1e-6


def sagitta(radius, segments):
    return radius * (1 - math.cos(math.pi / segments))


@pytest.mark.parametrize("radius, segments", [(0.005, 24), (0.3, None), (3.0, None), (300.0, 256)])
def test_circle_segments_follow_size_in_metres(radius, segments):
    """Enough segments for a chord error of at most 0.5 mm, at least 24 and at most 256."""
    mesh = mesh_of(solid(), f"#101=IFCCIRCLEPROFILEDEF(.AREA.,$,$,{radius!r});")
    n = mesh.vertex_count // 6
    if segments:
        assert n == segments
    else:
        assert sagitta(radius, n) <= 0.0005 < sagitta(radius, n - 1)
    assert closed(mesh) and winding_matches_normals(mesh) and outward(mesh)


def test_same_circle_in_millimetres_and_metres():
    metres = mesh_of(solid(depth="0.5"), "#101=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.3);")
    millimetres = mesh_of(solid(depth="500."), "#101=IFCCIRCLEPROFILEDEF(.AREA.,$,$,300.);", *MM_UNITS)
    assert metres.vertex_count == millimetres.vertex_count
    assert max(abs(a - b) for a, b in zip(metres.positions, millimetres.positions)) < 1e-6


def test_hollow_circle():
    mesh = mesh_of(solid(), "#101=IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,$,0.3,0.05);", settings=FINE)
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(math.pi * (0.3 ** 2 - 0.25 ** 2) * 3, rel=2e-4)


@pytest.mark.parametrize(
    "profile",
    [
        "#101=IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,$,0.1,0.1);",  # inner radius <= 0
        "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.);",          # missing YDim
        "#101=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,1.,1.,0.5,$,$);",  # no room for the hole
        "#101=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(),$);",
        "#101=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#102);\n#102=IFCCOMPOSITECURVE((),.F.);",
    ],
)
def test_unusable_profiles_give_no_mesh(profile):
    assert mesh_of(solid(), profile) is None


@pytest.mark.parametrize("record", ["#100=IFCEXTRUDEDAREASOLID(#101,#993,#991);", solid(depth="0."), solid(depth="-1."),
                                    solid(direction="$"), solid(profile="#404")])
def test_broken_solids_give_no_mesh(record):
    assert mesh_of(record, RECT) is None


def section_area(mesh, depth=3.0):
    return volume(mesh) / depth


# Each profile with its exact area; fillets and rounded corners within the tolerance.
PARAMETERISED = [
    ("IFCRECTANGLEPROFILEDEF(.AREA.,$,$,0.2,0.4)", 0.08),
    ("IFCROUNDEDRECTANGLEPROFILEDEF(.AREA.,$,$,0.4,0.2,0.05)", 0.08 - (4 - math.pi) * 0.05 ** 2),
    ("IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,0.4,0.2,0.02,$,$)", 0.08 - 0.36 * 0.16),
    ("IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.25)", math.pi * 0.25 ** 2),
    ("IFCELLIPSEPROFILEDEF(.AREA.,$,$,0.5,0.2)", math.pi * 0.1),
    ("IFCTRAPEZIUMPROFILEDEF(.AREA.,$,$,0.4,0.2,0.3,0.05)", 0.09),
    ("IFCISHAPEPROFILEDEF(.AREA.,$,$,0.22,0.6,0.012,0.019,0.024,$,$)",
     2 * 0.22 * 0.019 + (0.6 - 2 * 0.019) * 0.012 + 4 * (1 - math.pi / 4) * 0.024 ** 2),
    ("IFCASYMMETRICISHAPEPROFILEDEF(.AREA.,$,$,0.3,0.5,0.01,0.02,$,0.2,0.03,$)", 0.3 * 0.02 + 0.2 * 0.03 + 0.45 * 0.01),
    ("IFCLSHAPEPROFILEDEF(.AREA.,$,$,0.2,0.1,0.01,$,$,$)", 0.2 * 0.01 + 0.09 * 0.01),
    ("IFCLSHAPEPROFILEDEF(.AREA.,$,$,0.2,$,0.01,$,$,$)", 2 * 0.2 * 0.01 - 0.01 ** 2),
    ("IFCTSHAPEPROFILEDEF(.AREA.,$,$,0.3,0.2,0.01,0.02,$,$,$,$,$)", 0.2 * 0.02 + 0.28 * 0.01),
    ("IFCUSHAPEPROFILEDEF(.AREA.,$,$,0.3,0.1,0.01,0.02,$,$,$)", 2 * 0.1 * 0.02 + 0.26 * 0.01),
    ("IFCCSHAPEPROFILEDEF(.AREA.,$,$,0.2,0.1,0.002,0.03,$)", 0.002 * (0.2 + 2 * 0.1 + 2 * 0.03) - 4 * 0.002 ** 2),
    ("IFCZSHAPEPROFILEDEF(.AREA.,$,$,0.3,0.1,0.01,0.02,$,$)", 2 * 0.1 * 0.02 + 0.26 * 0.01),
]


@pytest.mark.parametrize("profile, exact", PARAMETERISED, ids=[p.split("(")[0] for p, _ in PARAMETERISED])
def test_parameterised_profiles(profile, exact):
    mesh = mesh_of(solid(), f"#101={profile};", settings=FINE)
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert section_area(mesh) == pytest.approx(exact, rel=2e-4)
    # centred on the profile's position: the bounding box's middle at the origin (the trapezium
    # is centred on its bottom edge)
    lo, hi = bbox(mesh)
    if not profile.startswith("IFCTRAPEZIUM"):
        assert abs(lo[0] + hi[0]) < 1e-4 and abs(lo[1] + hi[1]) < 1e-4


def test_derived_profile_moves_turns_and_scales_its_parent():
    mesh = mesh_of(solid(), "#101=IFCDERIVEDPROFILEDEF(.AREA.,$,#102,#103,$);",
                   "#102=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,2.,1.);",
                   "#103=IFCCARTESIANTRANSFORMATIONOPERATOR2D(#104,$,#105,0.5);", "#104=IFCDIRECTION((0.,1.));",
                   "#105=IFCCARTESIANPOINT((10.,0.));")
    # x turned onto y, halved: 0.5 wide along x, 1 along y, around (10, 0)
    assert approx_box(mesh, (9.75, -0.5, 0), (10.25, 0.5, 3))
    assert winding_matches_normals(mesh) and outward(mesh)


def test_closed_polyline_drops_repeated_point_and_voids():
    pts = ["#110=IFCCARTESIANPOINT((0.,0.));", "#111=IFCCARTESIANPOINT((4.,0.));", "#112=IFCCARTESIANPOINT((4.,4.));",
           "#113=IFCCARTESIANPOINT((0.,4.));", "#114=IFCCARTESIANPOINT((1.,1.));", "#115=IFCCARTESIANPOINT((2.,1.));",
           "#116=IFCCARTESIANPOINT((2.,2.));", "#117=IFCCARTESIANPOINT((1.,2.));"]
    mesh = mesh_of(solid(), "#101=IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#102,(#103,#104));",
                   "#102=IFCPOLYLINE((#110,#111,#112,#113,#110));", "#103=IFCPOLYLINE((#114,#115,#116,#117));",
                   "#104=IFCPOLYLINE((#114,#115));", *pts)
    assert mesh.vertex_count == 2 * 8 + 4 * 8
    check_mesh(mesh)
    assert winding_matches_normals(mesh)
    # the top cap covers 16 - 1 = 15 square units
    top = [t for t in range(mesh.triangle_count) if all(mesh.normals[3 * mesh.indices[3 * t + k] + 2] == 1.0 for k in range(3))]
    area = 0.0
    for t in top:
        a, b, c = (mesh.positions[3 * mesh.indices[3 * t + k]:3 * mesh.indices[3 * t + k] + 2] for k in range(3))
        area += abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2
    assert abs(area - 15.0) < 1e-5


def test_indexed_poly_curve_profile():
    mesh = mesh_of(solid(), "#101=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#102);", "#102=IFCINDEXEDPOLYCURVE(#103,$,$);",
                   "#103=IFCCARTESIANPOINTLIST2D(((0.,0.),(2.,0.),(2.,1.),(0.,1.)));")
    assert approx_box(mesh, (0, 0, 0), (2, 1, 3))


def test_profile_position_moves_the_profile():
    mesh = mesh_of(solid(), "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,#102,2.,1.);", "#102=IFCAXIS2PLACEMENT2D(#103,#104);",
                   "#103=IFCCARTESIANPOINT((10.,5.));", "#104=IFCDIRECTION((0.,1.));")
    # turned a quarter turn: 1 wide along x, 2 along y, centred at (10, 5)
    assert approx_box(mesh, (9.5, 4, 0), (10.5, 6, 3))
    assert winding_matches_normals(mesh)


def test_solid_position_rotates_and_moves():
    mesh = mesh_of(solid(position="#130"), RECT, "#130=IFCAXIS2PLACEMENT3D(#131,#132,#133);",
                   "#131=IFCCARTESIANPOINT((1.,2.,3.));", "#132=IFCDIRECTION((1.,0.,0.));", "#133=IFCDIRECTION((0.,1.,0.));")
    # z along x, x along y: the 3-deep prism runs along +x from x = 1
    assert approx_box(mesh, (1, 2 - 0.1, 3 - 2.5), (4, 2 + 0.1, 3 + 2.5))
    assert winding_matches_normals(mesh) and outward(mesh)


def test_self_intersecting_profile_gives_no_mesh():
    pts = ["#110=IFCCARTESIANPOINT((0.,0.));", "#111=IFCCARTESIANPOINT((1.,1.));", "#112=IFCCARTESIANPOINT((1.,0.));",
           "#113=IFCCARTESIANPOINT((0.,1.));"]
    assert mesh_of(solid(), "#101=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#102);", "#102=IFCPOLYLINE((#110,#111,#112,#113));", *pts) is None
