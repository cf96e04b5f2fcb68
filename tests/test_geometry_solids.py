"""Faceted B-reps, triangulated face sets, revolved and swept disk solids."""
import math

import pytest

from geometry_helpers import DEG_UNITS, approx_box, bbox, check_mesh, mesh_of, outward, points, winding_matches_normals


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


def test_revolved_quarter_turn():
    mesh = mesh_of(REVOLVED.format(position="$", angle=math.pi / 2), "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);", *AXIS)
    assert (mesh.vertex_count, mesh.triangle_count) == (28, 36)
    assert points(mesh)[:4] == [(-0.5, -1.0, 0.0), (0.5, -1.0, 0.0), (0.5, 1.0, 0.0), (-0.5, 1.0, 0.0)]
    check_mesh(mesh)


@pytest.mark.parametrize("angle, rings", [(2 * math.pi, 25), (math.pi / 12, 5)])
def test_revolved_segments(angle, rings):
    mesh = mesh_of(REVOLVED.format(position="$", angle=angle), "#101=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.25);", *AXIS)
    assert mesh.vertex_count == rings * 8
    if rings == 25:
        assert points(mesh)[:8] == points(mesh)[-8:]


def test_revolved_angle_in_degrees_and_position():
    mesh = mesh_of(REVOLVED.format(position="#110", angle="90."), "#101=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);", *AXIS,
                   *DEG_UNITS, "#110=IFCAXIS2PLACEMENT3D(#111,$,$);", "#111=IFCCARTESIANPOINT((0.,0.,10.));")
    assert (mesh.vertex_count, mesh.triangle_count) == (28, 36)
    lo, hi = bbox(mesh)
    assert lo[2] >= 10 - 0.5 - 1e-6 and hi[2] <= 10 + 0.5 + 1e-6


def test_revolved_unsupported_profile():
    assert mesh_of(REVOLVED.format(position="$", angle="1."), "#101=IFCISHAPEPROFILEDEF(.AREA.,$,$,1.,1.,0.1,0.1,$);", *AXIS) is None


SWEPT = "#100=IFCSWEPTDISKSOLID(#101,0.1,$,$,$);"


def polyline(*pts):
    recs = [f"#{110 + i}=IFCCARTESIANPOINT(({','.join(f'{c}.' for c in p)}));" for i, p in enumerate(pts)]
    return (f"#101=IFCPOLYLINE(({','.join(f'#{110 + i}' for i in range(len(pts)))}));", *recs)


def test_swept_disk_counts_and_first_ring():
    mesh = mesh_of(SWEPT, *polyline((0, 0, 0), (0, 0, 1)))
    assert (mesh.vertex_count, mesh.triangle_count) == (26, 48)
    first = points(mesh)[0]
    assert first[0] == pytest.approx(0) and first[1] == pytest.approx(0.1) and first[2] == 0
    check_mesh(mesh)
    assert winding_matches_normals(mesh)


def test_swept_disk_with_repeated_point_has_no_nan():
    mesh = mesh_of(SWEPT, *polyline((0, 0, 0), (1, 0, 0), (1, 0, 0), (2, 0, 0)))
    check_mesh(mesh)
    assert mesh.vertex_count == 12 * 4 + 2


def test_swept_disk_indexed_directrix():
    mesh = mesh_of(SWEPT, "#101=IFCINDEXEDPOLYCURVE(#102,$,$);", "#102=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.)));")
    assert approx_box(mesh, (0, -0.1, -0.1), (1.1, 1.0, 0.1))


@pytest.mark.parametrize("records", [(SWEPT, "#101=IFCTRIMMEDCURVE(#5,(),(),.T.,.PARAMETER.);"),
                                     (SWEPT, *polyline((0, 0, 0))), ("#100=IFCSWEPTDISKSOLID(#101);", *polyline((0, 0, 0), (1, 0, 0)))])
def test_swept_disk_without_mesh(records):
    assert mesh_of(*records) is None


def test_folded_real_face_terminates():
    # A six-point face from a real B-rep that folds over itself; its triangulation used to loop forever.
    face = [(0.2, 0.257, -0.19), (0.2, 0.307, -0.19), (0.2, 0.307, -0.18), (-0.0285, 0.267, -1.21), (0.2, 0.267, -0.09),
            (0.2, 0.257, -0.09)]
    mesh = brep([[(OUTER, face)]])
    check_mesh(mesh)
    assert mesh.vertex_count == 6
