"""Polygonal face sets, surface models, faceted B-reps with voids and triangulated irregular networks."""
import math

import pytest

import ostrel
from geometry_helpers import (MM_UNITS, approx_box, area, check_mesh, closed, mesh_of, outward, product, triangles,
                              volume, winding_matches_normals)

CUBE_POINTS = "((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.),(0.,0.,1.),(1.,0.,1.),(1.,1.,1.),(0.,1.,1.))"
# The six faces of the unit cube, counter-clockwise seen from outside (1-based).
CUBE_FACES = [(1, 4, 3, 2), (5, 6, 7, 8), (1, 2, 6, 5), (2, 3, 7, 6), (3, 4, 8, 7), (4, 1, 5, 8)]


def polygonal(faces, closed_flag=".T.", points=CUBE_POINTS, pn="$", extra=()):
    """An IfcPolygonalFaceSet #100 over the points; faces are index tuples, or (outer, [inner...])."""
    records, refs = [], []
    for k, face in enumerate(faces):
        fid = 200 + k
        if isinstance(face[0], tuple):
            outer, inners = face
            inner = ",".join("(" + ",".join(map(str, loop)) + ")" for loop in inners)
            records.append(f"#{fid}=IFCINDEXEDPOLYGONALFACEWITHVOIDS(({','.join(map(str, outer))}),({inner}));")
        else:
            records.append(f"#{fid}=IFCINDEXEDPOLYGONALFACE(({','.join(map(str, face))}));")
        refs.append(f"#{fid}")
    return ostrel.parse(product(f"#101=IFCCARTESIANPOINTLIST3D({points});",
                                f"#100=IFCPOLYGONALFACESET(#101,{closed_flag},({','.join(refs)}),{pn});", *records, *extra))


def reasons(model):
    return [d.reason for d in model.geometry_diagnostics(1)]


@pytest.mark.parametrize("faces", [CUBE_FACES, [tuple(reversed(f)) for f in CUBE_FACES]], ids=["outward", "inward-turned"])
def test_closed_polygonal_face_set_is_a_closed_outward_solid(faces):
    mesh = polygonal(faces).get_geometry(1)
    check_mesh(mesh)
    assert approx_box(mesh, (0, 0, 0), (1, 1, 1))
    assert closed(mesh) and outward(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(1.0)
    assert mesh.triangle_count == 12


def test_open_polygonal_face_set_keeps_its_side():
    mesh = polygonal([tuple(reversed(CUBE_FACES[0]))], closed_flag=".F.").get_geometry(1)
    check_mesh(mesh)
    assert area(mesh) == pytest.approx(1.0)
    assert all(mesh.normals[k + 2] == pytest.approx(1.0) for k in range(0, len(mesh.normals), 3))


def test_pn_index_and_face_with_void():
    # An L-shaped point list reached through PnIndex; a square face 4x4 with a 2x2 hole.
    pts = "((9.,9.,9.),(0.,0.,0.),(4.,0.,0.),(4.,4.,0.),(0.,4.,0.),(1.,1.,0.),(3.,1.,0.),(3.,3.,0.),(1.,3.,0.))"
    model = polygonal([((1, 2, 3, 4), [(8, 7, 6, 5)])], closed_flag=".F.", points=pts, pn="(2,3,4,5,6,7,8,9)")
    mesh = model.get_geometry(1)
    check_mesh(mesh)
    assert approx_box(mesh, (0, 0, 0), (4, 4, 0))
    assert area(mesh) == pytest.approx(16 - 4)


@pytest.mark.parametrize("faces, pn, meshed", [
    ([(1, 2, 99)], "$", False),                   # index past the points
    ([(1, 2)], "$", False),                        # fewer than three points
    ([(1, 2, 3)], "(1,2)", False),                 # index past PnIndex
    ([(1, 4, 3, 2), (1, 2, 0)], "$", True),        # one bad face among good ones
])
def test_bad_faces_are_skipped_with_a_diagnostic(faces, pn, meshed):
    model = polygonal(faces, closed_flag=".F.", pn=pn)
    assert (model.get_geometry(1) is not None) == meshed
    assert any("index out of range" in r for r in reasons(model))


def test_polygonal_face_set_without_faces_is_a_diagnostic():
    model = ostrel.parse(product("#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.)));", "#100=IFCPOLYGONALFACESET(#101,.T.,$,$);"))
    assert model.get_geometry(1) is None
    assert reasons(model) == ["Missing Faces"]


def poly_faces(faces, first=300):
    """IfcFace records over IfcPolyLoop outer bounds; returns (records, face refs)."""
    records, refs, n = [], [], first
    for face in faces:
        ids = []
        for p in face:
            records.append(f"#{n}=IFCCARTESIANPOINT(({','.join(repr(float(c)) for c in p)}));")
            ids.append(f"#{n}")
            n += 1
        records += [f"#{n}=IFCPOLYLOOP(({','.join(ids)}));", f"#{n + 1}=IFCFACEOUTERBOUND(#{n},.T.);", f"#{n + 2}=IFCFACE((#{n + 1}));"]
        refs.append(f"#{n + 2}")
        n += 3
    return records, refs


def cube_faces(lo, hi, inward=False):
    corner = [(lo[0] if i & 1 == 0 else hi[0], lo[1] if i & 2 == 0 else hi[1], lo[2] if i & 4 == 0 else hi[2]) for i in range(8)]
    # CUBE_FACES numbered in the order (x, y, z) = 000, 100, 110, 010, 001, 101, 111, 011.
    order = [0, 1, 3, 2, 4, 5, 7, 6]
    faces = [[corner[order[k - 1]] for k in face] for face in CUBE_FACES]
    return [list(reversed(f)) for f in faces] if inward else faces


@pytest.mark.parametrize("shell, kind", [("IFCCLOSEDSHELL", "IFCSHELLBASEDSURFACEMODEL"), ("IFCOPENSHELL", "IFCSHELLBASEDSURFACEMODEL"),
                                         ("IFCCONNECTEDFACESET", "IFCFACEBASEDSURFACEMODEL")])
def test_surface_models_mesh_every_shell(shell, kind):
    a, a_refs = poly_faces(cube_faces((0, 0, 0), (1, 1, 1)))
    b, b_refs = poly_faces(cube_faces((2, 0, 0), (3, 2, 1), inward=True), first=500)
    mesh = mesh_of(*a, *b, f"#110={shell}(({','.join(a_refs)}));", f"#111={shell}(({','.join(b_refs)}));", f"#100={kind}((#110,#111));")
    check_mesh(mesh)
    assert approx_box(mesh, (0, 0, 0), (3, 2, 1))
    assert mesh.triangle_count == 24
    # A closed shell is turned outwards; open shells and face sets keep the side they are given.
    assert volume(mesh) == pytest.approx(1 + 2 if shell == "IFCCLOSEDSHELL" else 1 - 2)


# A stair stringer (mm) whose step corners lie on one line but for a last-digit rounding of one.
STRINGER = [(924.4411375954285, 1010., 1170.), (0., 1010., 2417.995535753828), (0., 1010., 2670.), (250., 1010., 2670.),
            (250., 1010., 2332.500000000001), (500., 1010., 2332.500000000001), (500., 1010., 1995.), (750., 1010., 1995.),
            (750., 1010., 1657.5), (1000., 1010., 1657.5), (1000., 1010., 1170.)]


@pytest.mark.parametrize("outline", [STRINGER, STRINGER[::-1], [(x, 1010., round(z, 6)) for x, _, z in STRINGER]],
                         ids=["rounded", "rounded, other way round", "exact"])
def test_corners_in_line_give_no_sliver_triangles(outline):
    """A corner a rounding step off the line through its neighbours is in line: clipping it would
    leave a sliver whose facing, once its corners are stored as floats, is noise."""
    faces, refs = poly_faces([outline])
    mesh = mesh_of(*MM_UNITS, *faces, f"#110=IFCOPENSHELL(({refs[0]}));", "#100=IFCSHELLBASEDSURFACEMODEL((#110));")
    check_mesh(mesh)
    assert winding_matches_normals(mesh)
    # every triangle has a shape: its height over its longest side is no rounding residue
    for a, b, c in triangles(mesh):
        ab, ac = [q - p for p, q in zip(a, b)], [q - p for p, q in zip(a, c)]
        twice_area = math.hypot(ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0])
        assert twice_area > 1e-3 * max(math.dist(a, b), math.dist(b, c), math.dist(c, a)) ** 2
    xz = [(x / 1000, z / 1000) for x, _, z in outline]
    shoelace = abs(sum(x0 * z1 - x1 * z0 for (x0, z0), (x1, z1) in zip(xz, xz[1:] + xz[:1]))) / 2
    assert area(mesh) == pytest.approx(shoelace, rel=1e-6)


def test_surface_model_skips_unreadable_shells_and_faces():
    faces, refs = poly_faces([[(0, 0, 0), (1, 0, 0), (1, 1, 0)]])
    model = ostrel.parse(product(*faces, "#120=IFCEDGELOOP(());", "#121=IFCFACEOUTERBOUND(#120,.T.);", "#122=IFCFACE((#121));",
                                 f"#110=IFCOPENSHELL(({refs[0]},#122));", "#100=IFCSHELLBASEDSURFACEMODEL((#110,#999));"))
    mesh = model.get_geometry(1)
    assert mesh.triangle_count == 1
    assert sorted(reasons(model)) == ["face not meshed: Face bounds enclose no area", "shell not read"]


def test_surface_model_of_nothing_yields_no_mesh():
    model = ostrel.parse(product("#100=IFCSHELLBASEDSURFACEMODEL(());"))
    assert model.get_geometry(1) is None
    assert reasons(model) == ["no geometry"]


def test_faceted_brep_with_voids_is_hollow_and_faces_into_the_cavity():
    outer, outer_refs = poly_faces(cube_faces((0, 0, 0), (4, 4, 4)))
    # The void written as a solid of its own, facing out of itself: it must end up facing inwards.
    void, void_refs = poly_faces(cube_faces((1, 1, 1), (3, 3, 3)), first=500)
    mesh = mesh_of(*outer, *void, f"#110=IFCCLOSEDSHELL(({','.join(outer_refs)}));",
                   f"#111=IFCCLOSEDSHELL(({','.join(void_refs)}));", "#100=IFCFACETEDBREPWITHVOIDS(#110,(#111));")
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(64 - 8)
    assert approx_box(mesh, (0, 0, 0), (4, 4, 4))


def test_faceted_brep_written_inside_out_is_turned():
    faces, refs = poly_faces(cube_faces((0, 0, 0), (2, 2, 2), inward=True))
    mesh = mesh_of(*faces, f"#110=IFCCLOSEDSHELL(({','.join(refs)}));", "#100=IFCFACETEDBREP(#110);")
    assert volume(mesh) == pytest.approx(8) and outward(mesh) and winding_matches_normals(mesh)


def test_triangulated_irregular_network_is_a_face_set():
    # A terrain of two triangles rising to z = 1 on one corner; Flags given and ignored.
    model = ostrel.parse(product(
        "#101=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(10.,0.,0.),(10.,10.,1.),(0.,10.,0.)));",
        "#100=IFCTRIANGULATEDIRREGULARNETWORK(#101,$,.F.,((1,2,3),(1,3,4)),$,(0,0));"))
    mesh = model.get_geometry(1)
    check_mesh(mesh)
    assert approx_box(mesh, (0, 0, 0), (10, 10, 1))
    assert mesh.triangle_count == 2
    assert area(mesh) == pytest.approx(math.sqrt(10100))
    assert model.geometry_diagnostics(1) == []
