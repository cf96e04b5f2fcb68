"""Composite profiles (several areas), curve profiles (open polylines) and centre-line profiles
(a curve thickened), extruded and revolved."""
import math

import ostrel
import pytest

from geometry_helpers import (FINE, approx_box, area, bbox, check_mesh, closed, mesh_of, product, volume,
                              winding_matches_normals)

EXTRUDED = "#100=IFCEXTRUDEDAREASOLID(#101,#993,#991,2.);"
REVOLVED = ("#100=IFCREVOLVEDAREASOLID(#101,$,#102,{angle});", "#102=IFCAXIS1PLACEMENT(#103,#104);",
            "#103=IFCCARTESIANPOINT((0.,0.,0.));", "#104=IFCDIRECTION((0.,1.,0.));")


def rect(n, x, y, dx, dy):
    """Rectangle profile #n of dx by dy centred on (x, y)."""
    return (f"#{n}=IFCRECTANGLEPROFILEDEF(.AREA.,$,#{n + 1},{dx},{dy});", f"#{n + 1}=IFCAXIS2PLACEMENT2D(#{n + 2},$);",
            f"#{n + 2}=IFCCARTESIANPOINT(({x},{y}));")


def polyline(n, *pts):
    """IfcPolyline #n through points #n+1 ..."""
    refs = ",".join(f"#{n + 1 + k}" for k in range(len(pts)))
    return (f"#{n}=IFCPOLYLINE(({refs}));",
            *(f"#{n + 1 + k}=IFCCARTESIANPOINT(({float(x)},{float(y)}));" for k, (x, y) in enumerate(pts)))


def diagnostics(*records):
    model = ostrel.parse(product(*records))
    return model.get_geometry(1), [(d.item, d.reason) for d in model.geometry_diagnostics(1)]


def test_composite_profile_extrudes_every_part():
    mesh = mesh_of(EXTRUDED, "#101=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#110,#120),$);", *rect(110, 0, 0, 1., 1.),
                   *rect(120, 5, 0, 2., 1.))
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx((1 + 2) * 2)
    assert approx_box(mesh, (-0.5, -0.5, 0), (6, 0.5, 2))


def test_composite_inside_a_mirrored_profile_moves_every_part():
    mesh = mesh_of(EXTRUDED, "#101=IFCMIRROREDPROFILEDEF(.AREA.,$,#105,$,$);",
                   "#105=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#110,#120),$);", *rect(110, 2, 0, 1., 1.), *rect(120, 5, 0, 1., 1.))
    assert closed(mesh) and winding_matches_normals(mesh)
    assert approx_box(mesh, (-5.5, -0.5, 0), (-1.5, 0.5, 2))
    assert volume(mesh) == pytest.approx(4.0)


def test_composite_profile_revolves_every_part():
    mesh = mesh_of(REVOLVED[0].format(angle=math.pi), *REVOLVED[1:], "#101=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(#110,#120),$);",
                   *rect(110, 2, 0, 1., 1.), *rect(120, 4, 0, 1., 1.), settings=FINE)
    assert closed(mesh) and winding_matches_normals(mesh)
    # Pappus: each square's area times the half turn of its centre
    assert volume(mesh) == pytest.approx(math.pi * 2 + math.pi * 4, rel=1e-4)


@pytest.mark.parametrize("parts, reason", [
    ("()", "Missing Profiles"),
    ("(#110,#404)", "Entity #404 not found"),
    ("(#110,#130)", "Missing XDim"),
])
def test_composite_profile_with_a_broken_part_gives_no_mesh(parts, reason):
    mesh, entries = diagnostics(EXTRUDED, f"#101=IFCCOMPOSITEPROFILEDEF(.AREA.,$,{parts},$);", *rect(110, 0, 0, 1., 1.),
                                "#130=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,$,1.);")
    assert mesh is None
    assert len(entries) == 1 and entries[0][0] == 100 and reason in entries[0][1]


def test_centre_line_profile_has_the_area_of_its_band():
    # an L: 4 along x, then 3 along y, 0.2 thick: mitred corners keep area = length x thickness
    mesh = mesh_of(EXTRUDED, "#101=IFCCENTERLINEPROFILEDEF(.AREA.,$,#110,0.2);", *polyline(110, (0, 0), (4, 0), (4, 3)))
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(7 * 0.2 * 2)
    assert approx_box(mesh, (-0.0, -0.1, 0), (4.1, 3, 2))


def test_closed_centre_line_profile_is_a_ring():
    mesh = mesh_of(EXTRUDED, "#101=IFCCENTERLINEPROFILEDEF(.AREA.,$,#110,0.1);", "#110=IFCCIRCLE(#111,1.);",
                   "#111=IFCAXIS2PLACEMENT2D(#112,$);", "#112=IFCCARTESIANPOINT((0.,0.));", settings=FINE)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(2 * math.pi * 1 * 0.1 * 2, rel=1e-4)
    assert approx_box(mesh, (-1.05, -1.05, 0), (1.05, 1.05, 2), tol=1e-4)


def test_hairpin_centre_line_stays_near_its_curve():
    mesh = mesh_of(EXTRUDED, "#101=IFCCENTERLINEPROFILEDEF(.AREA.,$,#110,0.2);", *polyline(110, (0, 0), (4, 0), (0, 0.01)))
    lo, hi = bbox(mesh)
    # the miter is cut at four half thicknesses
    assert hi[0] <= 4 + 4 * 0.1 + 1e-9 and lo[0] >= -0.2


@pytest.mark.parametrize("thickness, reason", [("0.", "Thickness must be positive"), ("-1.", "Thickness must be positive"),
                                               ("$", "Missing Thickness")])
def test_centre_line_profile_needs_a_thickness(thickness, reason):
    mesh, entries = diagnostics(EXTRUDED, f"#101=IFCCENTERLINEPROFILEDEF(.AREA.,$,#110,{thickness});",
                                *polyline(110, (0, 0), (4, 0)))
    assert mesh is None and entries == [(100, reason)]


def test_open_profile_extrudes_to_an_open_surface():
    mesh = mesh_of(EXTRUDED, "#101=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#110);", *polyline(110, (0, 0), (4, 0), (4, 3)))
    check_mesh(mesh)
    assert winding_matches_normals(mesh)
    assert not closed(mesh)
    assert mesh.triangle_count == 4
    assert area(mesh) == pytest.approx(7 * 2)
    assert approx_box(mesh, (0, 0, 0), (4, 3, 2))


def test_open_profile_revolves_to_an_open_surface():
    # a segment 1 from the Y axis turned a full circle: the side of a cylinder
    mesh = mesh_of(REVOLVED[0].format(angle=2 * math.pi), *REVOLVED[1:], "#101=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#110);",
                   *polyline(110, (1, 0), (1, 2)), settings=FINE)
    check_mesh(mesh)
    assert not closed(mesh)
    assert area(mesh) == pytest.approx(2 * math.pi * 2, rel=1e-4)


def test_open_profile_with_one_point_gives_no_mesh():
    mesh, entries = diagnostics(EXTRUDED, "#101=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#110);", *polyline(110, (1, 1), (1, 1)))
    assert mesh is None and entries == [(100, "Profile curve must have at least 2 points")]


@pytest.mark.parametrize("horizontal, end", [(".T.", (3, 2 * math.tan(0.5))), (".F.", (1 + 2 * math.cos(0.5), 2 * math.sin(0.5)))])
def test_open_cross_profile_follows_widths_and_slopes(horizontal, end):
    mesh = mesh_of(EXTRUDED, f"#101=IFCOPENCROSSPROFILEDEF(.CURVE.,$,{horizontal},(1.,2.),(0.,0.5),$,#110);",
                   "#110=IFCCARTESIANPOINT((1.,0.));")
    # starts at minus the offset point
    assert approx_box(mesh, (-1, 0, 0), (end[0] - 1, end[1], 2))
