"""CSG primitives, IfcCsgSolid around one of them, and bounding boxes."""
import math

import pytest

import ostrel
from geometry_helpers import MM_UNITS, approx_box, area, check_mesh, closed, mesh_of, outward, product, volume, winding_matches_normals

# Fine enough for 0.1 % on volumes and areas, coarse enough to check in Python.
CLOSE = ostrel.GeometrySettings(tolerance=1e-4, max_segments=1024)
# Position #993 is the identity; #994 moves to (10, 20, 30) and turns z onto x.
POSITIONS = ("#980=IFCCARTESIANPOINT((10.,20.,30.));", "#981=IFCDIRECTION((1.,0.,0.));", "#982=IFCDIRECTION((0.,1.,0.));",
             "#994=IFCAXIS2PLACEMENT3D(#980,#981,#982);")

PRIMITIVES = [
    # record, local box, volume, area
    ("IFCBLOCK(#993,2.,3.,4.)", ((0, 0, 0), (2, 3, 4)), 24, 2 * (6 + 8 + 12)),
    ("IFCRECTANGULARPYRAMID(#993,2.,2.,3.)", ((0, 0, 0), (2, 2, 3)), 4, 4 + 4 * 0.5 * 2 * math.sqrt(10)),
    ("IFCRIGHTCIRCULARCYLINDER(#993,3.,1.)", ((-1, -1, 0), (1, 1, 3)), 3 * math.pi, 2 * math.pi + 6 * math.pi),
    ("IFCRIGHTCIRCULARCONE(#993,4.,3.)", ((-3, -3, 0), (3, 3, 4)), 12 * math.pi, 9 * math.pi + 15 * math.pi),
    ("IFCSPHERE(#993,2.)", ((-2, -2, -2), (2, 2, 2)), 32 / 3 * math.pi, 16 * math.pi),
]


@pytest.mark.parametrize("record, box, vol, surface", PRIMITIVES, ids=lambda v: v.split("(")[0] if isinstance(v, str) else "")
@pytest.mark.parametrize("wrapped", [False, True], ids=["alone", "in-csg-solid"])
def test_primitive_is_a_closed_outward_solid(record, box, vol, surface, wrapped):
    records = (f"#101={record};", "#100=IFCCSGSOLID(#101);") if wrapped else (f"#100={record};",)
    mesh = mesh_of(*records, settings=CLOSE)
    check_mesh(mesh)
    assert approx_box(mesh, *box, tol=1e-3)
    assert closed(mesh) and outward(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(vol, rel=1e-3)
    assert area(mesh) == pytest.approx(surface, rel=1e-3)


def test_position_and_millimetres_place_the_primitive():
    mesh = mesh_of(*POSITIONS, *MM_UNITS, "#100=IFCBLOCK(#994,1000.,2000.,3000.);")
    # z (the block's 3 m) runs along x, x (1 m) along y, y (2 m) along z.
    assert approx_box(mesh, (0.01, 0.02, 0.03), (3.01, 1.02, 2.03))
    assert outward(mesh) and winding_matches_normals(mesh)


def test_default_tessellation_stays_close_to_the_sphere():
    mesh = mesh_of("#100=IFCSPHERE(#993,1.);")
    assert volume(mesh) == pytest.approx(4 / 3 * math.pi, rel=0.02)
    assert all(abs(math.dist(p, (0, 0, 0)) - 1) < 1e-6 for p in zip(*[iter(mesh.positions)] * 3))


@pytest.mark.parametrize("record, reason", [
    ("IFCBLOCK(#993,0.,1.,1.)", "XLength must be positive"),
    ("IFCBLOCK(#993,1.,1.,$)", "Missing ZLength"),
    ("IFCRECTANGULARPYRAMID(#993,1.,1.,-2.)", "Height must be positive"),
    ("IFCRIGHTCIRCULARCYLINDER(#993,1.,0.)", "Radius must be positive"),
    ("IFCRIGHTCIRCULARCONE(#993,$,1.)", "Missing Height"),
    ("IFCSPHERE(#993,'x')", "Missing Radius"),
])
def test_degenerate_primitive_yields_no_mesh_and_a_diagnostic(record, reason):
    model = ostrel.parse(product(f"#100={record};"))
    assert model.get_geometry(1) is None
    assert [d.reason for d in model.geometry_diagnostics(1)] == [reason]


def test_csg_solid_without_a_primitive_root_is_a_diagnostic():
    model = ostrel.parse(product("#100=IFCCSGSOLID(#993);"))
    assert model.get_geometry(1) is None
    diagnostics = model.geometry_diagnostics(1)
    # The solid is reported; its root, which is no solid, may be reported on its own as well.
    assert [d.item_type.lower() for d in diagnostics if d.item == 100] == ["ifccsgsolid"]
    assert {d.item for d in diagnostics} <= {100, 993}


def test_budget_stops_a_sphere_before_it_is_built():
    model = ostrel.parse(product("#100=IFCSPHERE(#993,1.);"))
    model.geometry_settings = ostrel.GeometrySettings(tolerance=1e-9, max_segments=4096, triangle_budget=1000)
    assert model.get_geometry(1) is None
    assert [d.reason for d in model.geometry_diagnostics(1)] == ["triangle budget exceeded"]


def test_bounding_box_sits_at_its_corner():
    mesh = mesh_of("#980=IFCCARTESIANPOINT((1.,2.,3.));", "#100=IFCBOUNDINGBOX(#980,4.,5.,6.);")
    check_mesh(mesh)
    assert approx_box(mesh, (1, 2, 3), (5, 7, 9))
    assert volume(mesh) == pytest.approx(120) and closed(mesh)
