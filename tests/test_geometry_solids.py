"""Faceted B-reps, triangulated face sets, revolved and swept disk solids."""
import math

import pytest

import ostrel
from geometry_helpers import (DEG_UNITS, FINE, MM_UNITS, approx_box, check_mesh, closed, mesh_of, outward, points, volume,
                              winding_matches_normals)


def brep(faces, extra=()):
    """faces: list of faces, each a list of bounds (kind, [points])."""
    records, face_ids, next_id = [], [], 200
    for face in faces:
        bound_ids = []
        for kind, pts, *orientation in face:
            point_ids = []
            for p in pts:
                records.append(f"#{next_id}=IFCCARTESIANPOINT(({','.join(repr(float(c)) for c in p)}));")
                point_ids.append(f"#{next_id}")
                next_id += 1
            records.append(f"#{next_id}=IFCPOLYLOOP(({','.join(point_ids)}));")
            records.append(f"#{next_id + 1}={kind}(#{next_id},{orientation[0] if orientation else '.T.'});")
            bound_ids.append(f"#{next_id + 1}")
            next_id += 2
        records.append(f"#{next_id}=IFCFACE(({','.join(bound_ids)}));")
        face_ids.append(f"#{next_id}")
        next_id += 1
    records.append(f"#199=IFCCLOSEDSHELL(({','.join(face_ids)}));")
    records.append("#100=IFCFACETEDBREP(#199);")
    return mesh_of(*records, *extra)


OUTER = "IFCFACEOUTERBOUND"
CUBE = [
    [(OUTER, [(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0)])], [(OUTER, [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)])],
    [(OUTER, [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)])], [(OUTER, [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)])],
    [(OUTER, [(1, 1, 0), (0, 1, 0), (0, 1, 1), (1, 1, 1)])], [(OUTER, [(0, 1, 0), (0, 0, 0), (0, 0, 1), (0, 1, 1)])],
]


def test_cube():
    mesh = brep(CUBE)
    assert (mesh.vertex_count, len(mesh.indices)) == (24, 36)
    check_mesh(mesh)
    assert winding_matches_normals(mesh) and outward(mesh)
    assert mesh.normals[:3] == [0.0, 0.0, -1.0]


def test_convex_pentagon_is_a_fan():
    mesh = brep([[(OUTER, [(0, 0, 0), (2, 0, 0), (2, 1, 0), (1, 2, 0), (0, 1, 0)])]])
    assert mesh.indices == [0, 1, 2, 0, 2, 3, 0, 3, 4]


def test_concave_hexagon_uses_the_triangulator():
    mesh = brep([[(OUTER, [(0, 0, 0), (2, 0, 0), (2, 1, 0), (1, 1, 0), (1, 2, 0), (0, 2, 0)])]])
    assert mesh.triangle_count == 4
    assert winding_matches_normals(mesh)


def test_concave_quad_splits_along_the_inner_diagonal():
    # corner 1 is reflex: the diagonal 0-2 would lie outside
    mesh = brep([[(OUTER, [(4, 0, 0), (1, 1, 0), (0, 4, 0), (0, 0, 0)])]])
    assert mesh.indices == [0, 1, 3, 1, 2, 3]
    assert winding_matches_normals(mesh)
    convex = brep([[(OUTER, [(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)])]])
    assert convex.indices == [0, 1, 2, 0, 2, 3]


def test_face_with_hole():
    mesh = brep([[(OUTER, [(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)]),
                  ("IFCFACEBOUND", [(1, 1, 0), (1, 2, 0), (2, 2, 0), (2, 1, 0)])]])
    assert (mesh.vertex_count, mesh.triangle_count) == (8, 8)
    check_mesh(mesh)
    assert winding_matches_normals(mesh)


def test_outer_bound_listed_second_is_the_outer_loop():
    mesh = brep([[("IFCFACEBOUND", [(1, 1, 0), (1, 2, 0), (2, 2, 0), (2, 1, 0)]),
                  (OUTER, [(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)])]])
    assert mesh.vertex_count == 8
    assert points(mesh)[0] == (0.0, 0.0, 0.0)


def test_reversed_bound():
    mesh = brep([[(OUTER, [(0, 0, 0), (1, 0, 0), (1, 1, 0)], ".F.")]])
    assert points(mesh) == [(1.0, 1.0, 0.0), (1.0, 0.0, 0.0), (0.0, 0.0, 0.0)]
    assert mesh.normals[:3] == [0.0, 0.0, -1.0]


def test_bound_with_a_dangling_point_is_dropped():
    mesh = mesh_of("#100=IFCFACETEDBREP(#199);", "#199=IFCCLOSEDSHELL((#198));", "#198=IFCFACE((#197));",
                   "#197=IFCFACEOUTERBOUND(#196,.T.);", "#196=IFCPOLYLOOP((#201,#202,#404));",
                   "#201=IFCCARTESIANPOINT((0.,0.,0.));", "#202=IFCCARTESIANPOINT((1.,0.,0.));")
    assert mesh is None


def test_brep_without_shell():
    assert mesh_of("#100=IFCFACETEDBREP($);") is None


TFS = "#100=IFCTRIANGULATEDFACESET(#101,$,$,{index},{pn});"


@pytest.mark.parametrize(
    "coords",
    [
        "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));",
        "#101=IFCCARTESIANPOINTLIST3D (( (0.,0.,0.) , (1.,0.,0.),\n(0.,1.,0.) ));",
        "#101=IFCCARTESIANPOINTLIST3D(((0,0,0),(1,0,0),(0,1,0)),$);",
        "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.,7.),(0.,1.,0.)));",
        "#101=IFCCARTESIANPOINTLIST3D(/* c */((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));",
        "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,IFCREAL(0.))));",
        "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,$)));",
        "#101=IFCCARTESIANPOINTLIST2D(((0.,0.),(1.,0.),(0.,1.)));",
    ],
)
def test_face_set_coordinate_forms_agree(coords):
    mesh = mesh_of(TFS.format(index="((1,2,3))", pn="$"), coords)
    assert mesh.positions == [0, 0, 0, 1, 0, 0, 0, 1, 0]
    assert mesh.indices == [0, 1, 2]
    assert mesh.normals == [0.0, 0.0, 1.0] * 3


def test_face_set_with_pn_index():
    mesh = mesh_of(TFS.format(index="((1,2,3),(1,3,4))", pn="(4,3,2,1)"),
                   "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.)));")
    assert mesh.indices == [3, 2, 1, 3, 1, 0]
    check_mesh(mesh)


@pytest.mark.parametrize("index, pn, kept", [("((1,2,3),(1,2,9))", "$", [0, 1, 2]), ("((0,1,2),(1,2,3))", "$", [0, 1, 2]),
                                              ("((1,2,3),(1,2,5))", "(1,2,3,4)", [0, 1, 2])])
def test_out_of_range_triangles_are_dropped(index, pn, kept):
    mesh = mesh_of(TFS.format(index=index, pn=pn), "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(1.,1.,0.)));")
    assert mesh.indices == kept


@pytest.mark.parametrize("record", ["#100=IFCTRIANGULATEDFACESET($,$,$,((1,2,3)),$);", "#100=IFCTRIANGULATEDFACESET(#101,$,$);",
                                    "#100=IFCTRIANGULATEDFACESET(#404,$,$,((1,2,3)),$);"])
def test_broken_face_sets(record):
    assert mesh_of(record, "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));") is None


def test_face_set_vertex_normals_are_area_weighted():
    # two triangles meeting at a right angle share vertices 0 and 1
    mesh = mesh_of(TFS.format(index="((1,2,3),(2,1,4))", pn="$"),
                   "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(0.,0.,-2.)));")
    n = mesh.normals
    shared = n[0:3]
    assert abs(n[2 * 3 + 2] - 1.0) < 1e-6  # vertex 2 only touches the upper triangle
    assert abs(n[3 * 3 + 1] + 1.0) < 1e-6  # vertex 3 only touches the side triangle (normal -y)
    assert shared[2] > 0 and shared[1] < 0 and abs(shared[2] / -shared[1] - 0.5) < 1e-6  # areas 0.5 and 1


REVOLVED = "#100=IFCREVOLVEDAREASOLID(#101,{position},#102,{angle});"
AXIS = ("#102=IFCAXIS1PLACEMENT(#103,#104);", "#103=IFCCARTESIANPOINT((0.,0.,0.));", "#104=IFCDIRECTION((0.,1.,0.));")
# A 1 x 2 rectangle centred 2 from the Y axis (or -2: on the other side).
RECT_AT = "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,#105,1.,2.);\n#105=IFCAXIS2PLACEMENT2D(#106,$);\n#106=IFCCARTESIANPOINT(({x},0.));"


@pytest.mark.parametrize("angle, x", [(math.pi / 2, "2."), (-math.pi / 2, "2."), (math.pi / 2, "-2."), (2 * math.pi, "2."),
                                      (3.0, "-2.")])
def test_revolved_solids_are_closed_and_face_out(angle, x):
    """Pappus: volume = area x distance travelled by the centroid, on either side of the axis and
    in either sense; partial turns are closed by the profile at both ends."""
    mesh = mesh_of(REVOLVED.format(position="$", angle=angle), RECT_AT.format(x=x), *AXIS, settings=FINE)
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(2 * 2 * abs(angle), rel=2e-4)


def test_revolved_circle_with_hole_is_a_hollow_torus():
    mesh = mesh_of(REVOLVED.format(position="$", angle=2 * math.pi), "#101=IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,#105,0.5,0.1);",
                   "#105=IFCAXIS2PLACEMENT2D(#106,$);", "#106=IFCCARTESIANPOINT((3.,0.));", *AXIS)
    assert closed(mesh) and winding_matches_normals(mesh)
    # within what a chord error of 1 mm takes from circles of these radii
    assert volume(mesh) == pytest.approx(2 * math.pi * 3 * math.pi * (0.5 ** 2 - 0.4 ** 2), rel=5e-3)


def test_revolved_segments_follow_size():
    coarse = mesh_of(REVOLVED.format(position="$", angle=math.pi / 2), RECT_AT.format(x="2."), *AXIS)
    far = mesh_of(REVOLVED.format(position="$", angle=math.pi / 2), RECT_AT.format(x="200."), *AXIS)
    assert far.vertex_count > coarse.vertex_count


def test_revolved_angle_in_degrees_and_position():
    mesh = mesh_of(REVOLVED.format(position="#110", angle="90."), RECT_AT.format(x="2."), *AXIS,
                   *DEG_UNITS, "#110=IFCAXIS2PLACEMENT3D(#111,$,$);", "#111=IFCCARTESIANPOINT((0.,0.,10.));")
    assert closed(mesh)
    # a quarter turn about +Y carries +x to -z
    assert approx_box(mesh, (0, -1, 10 - 2.5), (2.5, 1, 10), tol=1e-3)


@pytest.mark.parametrize("records", [
    (REVOLVED.format(position="$", angle="0."), RECT_AT.format(x="2.")),
    (REVOLVED.format(position="$", angle="1."), "#101=IFCCOMPOSITEPROFILEDEF(.AREA.,$,(),$);"),
])
def test_revolved_without_mesh(records):
    assert mesh_of(*records, *AXIS) is None


SWEPT = "#100=IFCSWEPTDISKSOLID(#101,{radius},{inner},{start},{end});"


def swept(*pts, radius="0.1", inner="$", start="$", end="$", settings=FINE, extra=()):
    recs = [f"#{110 + i}=IFCCARTESIANPOINT(({','.join(repr(float(c)) for c in p)}));" for i, p in enumerate(pts)]
    return mesh_of(SWEPT.format(radius=radius, inner=inner, start=start, end=end),
                   f"#101=IFCPOLYLINE(({','.join(f'#{110 + i}' for i in range(len(pts)))}));", *recs, *extra,
                   settings=settings)


def tube_sides(mesh, rings):
    """Segments of each ring of an open tube (rings x sides tube vertices, then two caps)."""
    return (mesh.vertex_count - 2) // (rings + 2)


def test_straight_tube_faces_out():
    mesh = swept((0, 0, 0), (0, 0, 1))
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(math.pi * 0.01, rel=2e-4)
    # ring 0 lies in the plane z = 0 and starts at (0, r, 0): t = +Z, reference X, u = t x X
    first = points(mesh)[0]
    assert first == pytest.approx((0, 0.1, 0), abs=1e-7)


def test_bent_tube_keeps_its_radius_and_does_not_twist():
    path = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (1, 1, 1), (3, 2, 1)]
    mesh = swept(*path)
    assert closed(mesh) and winding_matches_normals(mesh)
    length = sum(math.dist(a, b) for a, b in zip(path, path[1:]))
    assert volume(mesh) == pytest.approx(math.pi * 0.01 * length, rel=2e-4)  # mitred joints keep the volume
    # every long edge of the tube runs along its segment: the rings are not turned against each other
    sides, pts = tube_sides(mesh, len(path)), points(mesh)
    for s, (a, b) in enumerate(zip(path, path[1:])):
        d = [(b[k] - a[k]) / math.dist(a, b) for k in range(3)]
        for k in range(sides):
            p, q = pts[s * sides + k], pts[(s + 1) * sides + k]
            edge = [q[j] - p[j] for j in range(3)]
            assert math.dist(edge, [d[j] * sum(e * f for e, f in zip(edge, d)) for j in range(3)]) < 1e-5


def test_hollow_tube_has_annular_caps():
    mesh = swept((0, 0, 0), (2, 0, 0), (2, 3, 0), inner="0.06")
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(math.pi * (0.01 - 0.0036) * 5, rel=2e-4)


def test_closed_path_is_a_ring_without_caps():
    mesh = swept((0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0), (0, 0, 0))
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(math.pi * 0.01 * 16, rel=2e-4)


def test_repeated_points_make_no_segment():
    plain = swept((0, 0, 0), (1, 0, 0), (2, 0, 1))
    repeated = swept((0, 0, 0), (1, 0, 0), (1, 0, 0), (1, 0, 0), (2, 0, 1))
    check_mesh(repeated)
    assert repeated.positions == plain.positions and repeated.indices == plain.indices


def test_start_and_end_parameters_trim_a_polyline():
    mesh = swept((0, 0, 0), (1, 0, 0), (2, 0, 0), start="0.5", end="1.5")
    assert approx_box(mesh, (0.5, -0.1, -0.1), (1.5, 0.1, 0.1), tol=1e-4)
    assert volume(mesh) == pytest.approx(math.pi * 0.01, rel=2e-4)


def test_arc_directrix_in_3d():
    # a quarter circle of radius 1 in the plane x + z = const, as a 3-D arc
    s = math.sqrt(0.5)
    mesh = mesh_of(SWEPT.format(radius="0.05", inner="$", start="$", end="$"),
                   "#101=IFCINDEXEDPOLYCURVE(#102,(IFCARCINDEX((1,2,3))),$);",
                   f"#102=IFCCARTESIANPOINTLIST3D(((0.,1.,0.),({s * s!r},{s!r},{-s * s!r}),({s!r},0.,{-s!r}))));",
                   settings=FINE)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(math.pi * 0.0025 * math.pi / 2, rel=1e-3)


def test_same_tube_in_millimetres_and_metres():
    metres = swept((0, 0, 0), (0, 0, 1), (1, 0, 1), settings=ostrel.GeometrySettings())
    millimetres = swept((0, 0, 0), (0, 0, 1000), (1000, 0, 1000), radius="100.", extra=MM_UNITS,
                        settings=ostrel.GeometrySettings())
    assert metres.vertex_count == millimetres.vertex_count
    assert max(abs(a - b) for a, b in zip(metres.positions, millimetres.positions)) < 1e-6


@pytest.mark.parametrize("records", [
    (SWEPT.format(radius="0.1", inner="$", start="$", end="$"), "#101=IFCBSPLINECURVEWITHKNOTS(3,(),.UNSPECIFIED.,.F.,.F.,(),(),.UNSPECIFIED.);"),
    (SWEPT.format(radius="0.1", inner="$", start="$", end="$"), "#101=IFCPOLYLINE((#110));", "#110=IFCCARTESIANPOINT((0.,0.,0.));"),
    ("#100=IFCSWEPTDISKSOLID(#101);", "#101=IFCPOLYLINE((#110,#111));", "#110=IFCCARTESIANPOINT((0.,0.,0.));",
     "#111=IFCCARTESIANPOINT((1.,0.,0.));"),
    (SWEPT.format(radius="0.1", inner="0.2", start="$", end="$"), "#101=IFCPOLYLINE((#110,#111));",
     "#110=IFCCARTESIANPOINT((0.,0.,0.));", "#111=IFCCARTESIANPOINT((1.,0.,0.));"),
])
def test_swept_disk_without_mesh(records):
    assert mesh_of(*records) is None


def test_folded_real_face_terminates():
    # A six-point face from a real B-rep that folds over itself; its triangulation used to loop forever.
    face = [(0.2, 0.257, -0.19), (0.2, 0.307, -0.19), (0.2, 0.307, -0.18), (-0.0285, 0.267, -1.21), (0.2, 0.267, -0.09),
            (0.2, 0.257, -0.09)]
    mesh = brep([[(OUTER, face)]])
    check_mesh(mesh)
    assert mesh.vertex_count == 6
