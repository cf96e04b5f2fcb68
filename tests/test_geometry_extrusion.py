"""Extruded area solids: profiles, directions, counts, extents, normals and winding."""
import math

import pytest

from geometry_helpers import DEG_UNITS, MM_UNITS, approx_box, bbox, check_mesh, mesh_of, outward, winding_matches_normals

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


@pytest.mark.parametrize("radius, segments", [("0.3", 8), ("10.", 26), ("300.", 32)])
def test_circle_segments(radius, segments):
    mesh = mesh_of(solid(), f"#101=IFCCIRCLEPROFILEDEF(.AREA.,$,$,{radius});")
    assert mesh.vertex_count == 6 * segments


def test_hollow_circle():
    mesh = mesh_of(solid(), "#101=IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,$,100.,20.);")
    outer, inner = 32, 32  # ceil(8 sqrt(80)) = 72 -> 32
    assert mesh.vertex_count == 2 * (outer + inner) + 4 * (outer + inner)
    check_mesh(mesh)
    assert winding_matches_normals(mesh)


@pytest.mark.parametrize(
    "profile",
    [
        "#101=IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,$,0.1,0.1);",  # inner radius <= 0
        "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.);",          # missing YDim
        "#101=IFCUSHAPEPROFILEDEF(.AREA.,$,$,1.,1.,0.1,0.1,$,$,$);",
        "#101=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#102);\n#102=IFCCOMPOSITECURVE((),.F.);",
    ],
)
def test_unusable_profiles_give_no_mesh(profile):
    assert mesh_of(solid(), profile) is None


@pytest.mark.parametrize("record", ["#100=IFCEXTRUDEDAREASOLID(#101,#993,#991);", solid(depth="0."), solid(depth="-1."),
                                    solid(direction="$"), solid(profile="#404")])
def test_broken_solids_give_no_mesh(record):
    assert mesh_of(record, RECT) is None


@pytest.mark.parametrize(
    "profile, count",
    [
        ("#101=IFCISHAPEPROFILEDEF(.AREA.,$,$,0.2,0.4,0.01,0.02,$);", 12),
        ("#101=IFCLSHAPEPROFILEDEF(.AREA.,$,$,0.2,0.1,0.01,$,$,$);", 6),
        ("#101=IFCTSHAPEPROFILEDEF(.AREA.,$,$,0.3,0.2,0.01,0.02,$,$,$,$,$);", 8),
    ],
)
def test_parameterised_profiles(profile, count):
    mesh = mesh_of(solid(), profile)
    check_mesh(mesh)
    assert mesh.vertex_count == 6 * count
    assert winding_matches_normals(mesh)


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
