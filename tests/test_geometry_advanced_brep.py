"""Advanced B-reps: faces on planes, cylinders and B-spline surfaces bounded by edge curves."""
import math
import re

import pytest

import ostrel
from geometry_helpers import FINE, area, bbox, check_mesh, closed, points, product, triangles, volume, winding_matches_normals

W = math.sqrt(0.5)


class Brep:
    """Builds the records of one IfcAdvancedBrep (#100) from vertices, edges and faces."""

    def __init__(self):
        self.records, self.next_id, self.vertices, self.edges = [], 200, {}, {}

    def add(self, text):
        ref = f"#{self.next_id}"
        self.next_id += 1
        self.records.append(f"{ref}={text};")
        return ref

    def point(self, p):
        return self.add(f"IFCCARTESIANPOINT(({','.join(repr(float(c)) for c in p)}))")

    def direction(self, d):
        return self.add(f"IFCDIRECTION(({','.join(repr(float(c)) for c in d)}))")

    def frame(self, origin, axis=(0, 0, 1), ref="$"):
        ref = self.direction(ref) if ref != "$" else "$"
        return self.add(f"IFCAXIS2PLACEMENT3D({self.point(origin)},{self.direction(axis)},{ref})")

    def vertex(self, p):
        if p not in self.vertices:
            self.vertices[p] = self.add(f"IFCVERTEXPOINT({self.point(p)})")
        return self.vertices[p]

    def edge(self, a, b, curve=None, same_sense=True):
        """An edge from a to b over the curve (a straight polyline when None)."""
        curve = curve or self.add(f"IFCPOLYLINE(({self.point(a)},{self.point(b)}))")
        ref = self.add(f"IFCEDGECURVE({self.vertex(a)},{self.vertex(b)},{curve},{'.T.' if same_sense else '.F.'})")
        self.edges[(a, b)] = ref
        return ref

    def loop(self, corners):
        """An edge loop through the corners, reusing each edge that exists either way round."""
        oriented = []
        for a, b in zip(corners, corners[1:] + corners[:1]):
            if (a, b) in self.edges:
                oriented.append(self.add(f"IFCORIENTEDEDGE(*,*,{self.edges[(a, b)]},.T.)"))
            elif (b, a) in self.edges:
                oriented.append(self.add(f"IFCORIENTEDEDGE(*,*,{self.edges[(b, a)]},.F.)"))
            else:
                oriented.append(self.add(f"IFCORIENTEDEDGE(*,*,{self.edge(a, b)},.T.)"))
        return self.add(f"IFCEDGELOOP(({','.join(oriented)}))")

    def edge_loop(self, *oriented_edges):
        """A loop of (edge, forwards) pairs."""
        refs = [self.add(f"IFCORIENTEDEDGE(*,*,{e},{'.T.' if fwd else '.F.'})") for e, fwd in oriented_edges]
        return self.add(f"IFCEDGELOOP(({','.join(refs)}))")

    def face(self, surface, loops, same_sense=True):
        """A face on the surface; a loop is a loop reference, or (reference, bound orientation)."""
        loops = [loop if isinstance(loop, tuple) else (loop, True) for loop in loops]
        bounds = [self.add(f"IFC{'FACEOUTERBOUND' if k == 0 else 'FACEBOUND'}({loop},{'.T.' if forwards else '.F.'})")
                  for k, (loop, forwards) in enumerate(loops)]
        return self.add(f"IFCADVANCEDFACE(({','.join(bounds)}),{surface},{'.T.' if same_sense else '.F.'})")

    def plane(self, origin, normal):
        return self.add(f"IFCPLANE({self.frame(origin, normal)})")

    def quarter_arc(self, z):
        """The quarter of the unit circle round the z axis from (1, 0, z) to (0, 1, z), rational."""
        pts = ",".join(self.point(q) for q in [(1, 0, z), (1, 1, z), (0, 1, z)])
        return self.add(f"IFCRATIONALBSPLINECURVEWITHKNOTS(2,({pts}),.CIRCULAR_ARC.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.,(1.,{W},1.))")

    def bspline_surface(self, degrees, grid, multiplicities, weights=None, kind=None):
        """A B-spline surface over (0, 1) x (0, 1) through the grid of control points (rows along u),
        rational when weights are given."""
        kind = kind or ("RATIONALBSPLINESURFACEWITHKNOTS" if weights else "BSPLINESURFACEWITHKNOTS")
        rows = ",".join("(" + ",".join(self.point(q) for q in row) + ")" for row in grid)
        (du, dv), (mu, mv) = degrees, multiplicities
        tail = f",{weights}" if kind.startswith("RATIONAL") else ""
        return self.add(f"IFC{kind}({du},{dv},({rows}),.UNSPECIFIED.,.F.,.F.,.F.,{mu},{mv},(0.,1.),(0.,1.),.UNSPECIFIED.{tail})")

    def shell(self, faces):
        return self.add(f"IFCCLOSEDSHELL(({','.join(faces)}))")

    def mesh(self, outer, voids=(), settings=FINE, item=None):
        if item:
            item = f"#100={item};"
        elif voids:
            item = f"#100=IFCADVANCEDBREPWITHVOIDS({outer},({','.join(voids)}));"
        else:
            item = f"#100=IFCADVANCEDBREP({outer});"
        model = ostrel.parse(product(item, *self.records))
        model.geometry_settings = settings
        return model.get_geometry(1), model


def box_faces(brep, lo, hi, holes=None):
    """The six faces of a box (bottom, top, then the sides); holes maps a face's index to more bounds."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    c = {k: (x1 if k & 1 else x0, y1 if k & 2 else y0, z1 if k & 4 else z0) for k in range(8)}
    # corners counter-clockwise seen from outside, with the outward normal
    quads = [((0, 2, 3, 1), (0, 0, -1)), ((4, 5, 7, 6), (0, 0, 1)), ((0, 1, 5, 4), (0, -1, 0)),
             ((2, 6, 7, 3), (0, 1, 0)), ((0, 4, 6, 2), (-1, 0, 0)), ((1, 3, 7, 5), (1, 0, 0))]
    holes = holes or {}
    return [brep.face(brep.plane(c[q[0]], n), [brep.loop([c[k] for k in q])] + holes.get(f, []))
            for f, (q, n) in enumerate(quads)]


def test_planar_box():
    brep = Brep()
    mesh, model = brep.mesh(brep.shell(box_faces(brep, (0, 0, 0), (2, 3, 4))))
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(24)
    assert bbox(mesh) == ((0, 0, 0), (2, 3, 4))
    assert model.geometry_diagnostics(1) == []


def test_box_with_a_void():
    brep = Brep()
    outer = brep.shell(box_faces(brep, (0, 0, 0), (4, 4, 4)))
    inner = brep.shell(box_faces(brep, (1, 1, 1), (2, 3, 3)))  # written facing out of the void, as shells are
    mesh, model = brep.mesh(outer, [inner])
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(64 - 4)
    assert area(mesh) == pytest.approx(96 + 16)
    assert model.geometry_diagnostics(1) == []


def cylinder(seam, r=1.0, h=2.0):
    """A cylinder round z; its side face bounded by the two circles, or by one loop along a seam."""
    brep = Brep()
    a, b = (r, 0.0, 0.0), (r, 0.0, h)
    bottom = brep.edge(a, a, brep.add(f"IFCCIRCLE({brep.frame((0, 0, 0))},{r})"))
    top = brep.edge(b, b, brep.add(f"IFCCIRCLE({brep.frame((0, 0, h))},{r})"))
    surface = brep.add(f"IFCCYLINDRICALSURFACE({brep.frame((0, 0, 0))},{r})")
    if seam:
        line = brep.edge(a, b)
        side = brep.face(surface, [brep.edge_loop((bottom, True), (line, True), (top, False), (line, False))])
    else:
        side = brep.face(surface, [brep.edge_loop((bottom, True)), brep.edge_loop((top, False))])
    faces = [brep.face(brep.plane((0, 0, 0), (0, 0, 1)), [brep.edge_loop((bottom, False))], same_sense=False),
             brep.face(brep.plane((0, 0, h), (0, 0, 1)), [brep.edge_loop((top, True))]), side]
    return brep, brep.shell(faces)


@pytest.mark.parametrize("seam", [False, True], ids=["two circles", "seam"])
def test_cylinder(seam):
    brep, shell = cylinder(seam)
    mesh, model = brep.mesh(shell)
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(2 * math.pi, rel=1e-4)
    assert area(mesh) == pytest.approx(2 * math.pi + 4 * math.pi, rel=1e-4)
    # the extreme points of the circles lie between samples: within the tolerance (1e-5)
    assert bbox(mesh) == (pytest.approx((-1, -1, 0), abs=2e-5), pytest.approx((1, 1, 2), abs=2e-5))
    # analytic normals on the side: radial
    n = mesh.normals
    for i, (x, y, z) in enumerate(points(mesh)):
        if 1e-6 < z < 2 - 1e-6:
            assert (n[3 * i], n[3 * i + 1], n[3 * i + 2]) == pytest.approx((x, y, 0), abs=1e-5)
    assert model.geometry_diagnostics(1) == []


def circle_edges(brep, z, r, split, same_sense):
    """The circle of radius r round the z axis at height z as edges running counter-clockwise seen
    from above: one closed edge, or two half arcs, over curves that run the way same_sense says."""
    circle = brep.add(f"IFCCIRCLE({brep.frame((0, 0, z))},{r})")
    a, b = (r, 0.0, z), (-r, 0.0, z)
    if not split:
        return [(brep.edge(a, a, circle, same_sense), same_sense)]
    # a curve running against its edge goes from the edge's end vertex to its start
    first = brep.edge(a, b, circle, True) if same_sense else brep.edge(b, a, circle, False)
    second = brep.edge(b, a, circle, True) if same_sense else brep.edge(a, b, circle, False)
    return [(first, same_sense), (second, same_sense)]


@pytest.mark.parametrize("split", [False, True], ids=["closed circles", "half arcs"])
@pytest.mark.parametrize("same_sense", [True, False], ids=["curves along edges", "curves against edges"])
def test_plate_with_a_round_hole(split, same_sense):
    """A 2 x 2 x 1 plate with a hole of radius 0.5 through it: holes in planar faces, a cylinder
    face turned into the hole (SameSense false), edges with either SameSense, bound orientations."""
    brep = Brep()
    r = 0.5
    bottom, top = circle_edges(brep, 0, r, split, same_sense), circle_edges(brep, 1, r, split, same_sense)
    # (edge, runs counter-clockwise seen from above) -> oriented edges for a loop running ccw or cw
    def loop(edges, ccw):
        pairs = [(e, forwards == ccw) for e, forwards in edges]
        return brep.edge_loop(*(pairs if ccw else pairs[::-1]))
    # bottom face looks down: its hole runs counter-clockwise seen from above; the top's hole is
    # written counter-clockwise too and turned by its bound's orientation
    holes = {0: [loop(bottom, True)], 1: [(loop(top, True), False)]}
    faces = box_faces(brep, (-1, -1, 0), (1, 1, 1), holes)
    surface = brep.add(f"IFCCYLINDRICALSURFACE({brep.frame((0, 0, 0))},{r})")
    faces.append(brep.face(surface, [loop(bottom, False), loop(top, True)], same_sense=False))
    mesh, model = brep.mesh(brep.shell(faces))
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(4 - math.pi * r * r, rel=1e-4)
    assert area(mesh) == pytest.approx(2 * (4 - math.pi * r * r) + 8 + 2 * math.pi * r, rel=1e-4)
    # the hole's normals point at its axis
    n = mesh.normals
    on_hole = [(i, x, y) for i, (x, y, z) in enumerate(points(mesh)) if abs(math.hypot(x, y) - r) < 1e-6 and
               abs(n[3 * i + 2]) < 1e-6]
    assert on_hole and all((n[3 * i], n[3 * i + 1]) == pytest.approx((-x / r, -y / r), abs=1e-5) for i, x, y in on_hole)
    assert model.geometry_diagnostics(1) == []


def fine_solid(brep, shell, tolerance):
    """The shell meshed within the tolerance: a closed solid whose winding matches its normals."""
    mesh, model = brep.mesh(shell, settings=ostrel.GeometrySettings(tolerance=tolerance, max_segments=4096))
    check_mesh(mesh)
    assert closed(mesh) and winding_matches_normals(mesh)
    return mesh, model


def quarter_cylinder(surface_points=None, weights=f"((1.,1.),({W},{W}),(1.,1.))", kind="RATIONALBSPLINESURFACEWITHKNOTS"):
    """A quarter of a unit cylinder of length 1: a rational B-spline side, B-spline arcs, planes."""
    brep = Brep()
    o, p, a, b, c, d = (0, 0, 0), (0, 0, 1), (1, 0, 0), (0, 1, 0), (1, 0, 1), (0, 1, 1)
    brep.edge(a, b, brep.quarter_arc(0))
    brep.edge(c, d, brep.quarter_arc(1))
    grid = surface_points or [[(1, 0, 0), (1, 0, 1)], [(1, 1, 0), (1, 1, 1)], [(0, 1, 0), (0, 1, 1)]]
    surface = brep.bspline_surface((2, 1), grid, ("(3,3)", "(2,2)"), weights, kind)
    faces = [brep.face(surface, [brep.loop([a, b, d, c])]),
             brep.face(brep.plane(o, (0, 0, 1)), [brep.loop([o, b, a])], same_sense=False),
             brep.face(brep.plane(p, (0, 0, 1)), [brep.loop([p, c, d])]),
             brep.face(brep.plane(o, (0, -1, 0)), [brep.loop([o, a, c, p])]),
             brep.face(brep.plane(o, (-1, 0, 0)), [brep.loop([o, p, d, b])])]
    return brep, brep.shell(faces)


@pytest.mark.parametrize("tolerance", [1e-5, 1e-3])
def test_bspline_surface_within_tolerance(tolerance):
    brep, shell = quarter_cylinder()
    mesh, model = fine_solid(brep, shell, tolerance)
    assert volume(mesh) == pytest.approx(math.pi / 4, rel=10 * tolerance)
    assert area(mesh) == pytest.approx(math.pi + 2, rel=10 * tolerance)
    # every vertex of the curved face on the cylinder, every triangle within the tolerance of it
    curved = [t for t in triangles(mesh) if all(math.hypot(x, y) > 0.5 for x, y, _ in t)]
    assert curved
    for t in curved:
        assert all(math.hypot(x, y) == pytest.approx(1, abs=1e-6) for x, y, _ in t)
        cx, cy = sum(q[0] for q in t) / 3, sum(q[1] for q in t) / 3
        assert 1 - tolerance * 1.01 <= math.hypot(cx, cy) <= 1 + 1e-9
    assert model.geometry_diagnostics(1) == []


def test_finer_tolerance_gives_more_triangles():
    brep, shell = quarter_cylinder()
    coarse, _ = brep.mesh(shell, settings=ostrel.GeometrySettings(tolerance=1e-2))
    fine, _ = brep.mesh(shell, settings=ostrel.GeometrySettings(tolerance=1e-4))
    assert coarse.triangle_count < fine.triangle_count


def dome(h=4.0):
    """A biquadratic Bezier patch over the unit square, z = 4 h u(1 - u) v(1 - v), on a flat base."""
    brep = Brep()
    corners = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    grid = [[(i / 2, j / 2, h if i == j == 1 else 0) for j in range(3)] for i in range(3)]
    surface = brep.bspline_surface((2, 2), grid, ("(3,3)", "(3,3)"))
    faces = [brep.face(surface, [brep.loop(corners)]),
             brep.face(brep.plane((0, 0, 0), (0, 0, 1)), [brep.loop(corners[::-1])], same_sense=False)]
    return brep, faces


@pytest.mark.parametrize("tolerance", [1e-3, 1e-4])
def test_doubly_curved_bspline_face(tolerance):
    brep, faces = dome()
    mesh, model = fine_solid(brep, brep.shell(faces), tolerance)
    assert volume(mesh) == pytest.approx(4 / 9, rel=10 * tolerance)
    assert bbox(mesh) == (pytest.approx((0, 0, 0)), pytest.approx((1, 1, 1), abs=tolerance))

    def height(x, y):
        return 16 * x * (1 - x) * y * (1 - y)

    top = [t for t in triangles(mesh) if any(q[2] > 1e-9 for q in t)]
    assert all(q[2] == pytest.approx(height(q[0], q[1]), abs=1e-6) for t in top for q in t)
    # chords below the surface by no more than the tolerance (measured along z, where the
    # surface is at most 4 steep: four times as far)
    worst = max(height(sum(q[0] for q in t) / 3, sum(q[1] for q in t) / 3) - sum(q[2] for q in t) / 3 for t in top)
    assert worst <= 4 * tolerance
    assert model.geometry_diagnostics(1) == []


@pytest.mark.parametrize("change, reason", [
    (dict(weights="((1.,1.),(0.,0.),(1.,1.))"), "B-spline weights must be positive"),
    (dict(weights="((1.,1.),(1.,1.))"), "B-spline weights do not match its control points"),
    (dict(surface_points=[[(1, 0, 0), (1, 0, 1)], [(1, 1, 0)], [(0, 1, 0), (0, 1, 1)]]), "B-spline control points are not a grid"),
    (dict(kind="BSPLINESURFACE"), "Surface type IfcBSplineSurface"),
])
def test_unreadable_face_is_left_out_and_the_rest_meshes(change, reason):
    brep, shell = quarter_cylinder(**change)
    mesh, model = brep.mesh(shell)
    check_mesh(mesh)
    # the four planar faces: two quarter discs and two unit squares
    assert area(mesh) == pytest.approx(2 + math.pi / 2, rel=1e-4)
    assert [(d.item, d.reason) for d in model.geometry_diagnostics(1)] == [(100, "face not meshed: " + reason)]


@pytest.mark.parametrize("records, reason", [
    (("#100=IFCADVANCEDBREP($);",), "Missing Outer"),
    (("#100=IFCADVANCEDBREP(#101);", "#101=IFCCLOSEDSHELL(());"), "B-rep has no faces"),
    (("#100=IFCADVANCEDBREP(#101);", "#101=IFCCLOSEDSHELL((#102));", "#102=IFCADVANCEDFACE((),$,.T.);"), "Missing FaceSurface"),
])
def test_degenerate_breps_have_no_mesh(records, reason):
    model = ostrel.parse(product(*records))
    assert model.get_geometry(1) is None
    assert [(d.item, d.reason) for d in model.geometry_diagnostics(1)] == [(100, reason)]


def test_inside_out_shell_is_turned():
    brep = Brep()
    faces = box_faces(brep, (0, 0, 0), (1, 1, 1))
    # the same box with every face's sense reversed
    brep.records = [r.replace(",.T.)", ",.F.)") if "IFCADVANCEDFACE" in r else r for r in brep.records]
    mesh, model = brep.mesh(brep.shell(faces))
    assert volume(mesh) == pytest.approx(1)
    assert closed(mesh) and winding_matches_normals(mesh)
    assert model.geometry_diagnostics(1) == []


def box_with_one_face(replace):
    """A unit box whose last face's loop is replaced by replace(brep), which returns a loop reference."""
    brep = Brep()
    faces = box_faces(brep, (0, 0, 0), (1, 1, 1))
    loop = replace(brep)
    faces[-1] = brep.face(brep.plane((1, 0, 0), (1, 0, 0)), [loop])
    return brep, faces


def self_referencing_edge(brep):
    ref = f"#{brep.next_id}"
    brep.add(f"IFCORIENTEDEDGE(*,*,{ref},.T.)")
    return brep.add(f"IFCEDGELOOP(({ref}))")


def edge_loop_of_a_missing_edge(brep):
    return brep.add("IFCEDGELOOP((#9999))")


def loop_through_an_infinite_point(brep):
    return brep.loop([(1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (1.0, 0.5, 1e400)])


def loop_of_one_straight_edge(brep):
    edge = brep.edge((1.0, 0.0, 0.0), (1.0, 1.0, 1.0))
    return brep.edge_loop((edge, True), (edge, False))


def loop_of_collinear_points(brep):
    return brep.loop([(1.0, 0.0, 0.0), (1.0, 0.5, 0.5), (1.0, 1.0, 1.0)])


@pytest.mark.parametrize("replace", [self_referencing_edge, edge_loop_of_a_missing_edge, loop_through_an_infinite_point,
                                     loop_of_one_straight_edge, loop_of_collinear_points])
def test_hostile_loop_leaves_out_its_face(replace):
    brep, faces = box_with_one_face(replace)
    mesh, model = brep.mesh(brep.shell(faces))
    check_mesh(mesh)
    assert area(mesh) == pytest.approx(5)  # the five other faces
    reasons = [d.reason for d in model.geometry_diagnostics(1)]
    assert len(reasons) == 1 and reasons[0].startswith("face not meshed: "), reasons


@pytest.mark.parametrize("model_kind, shell_kind", [
    ("IFCSHELLBASEDSURFACEMODEL", "IFCOPENSHELL"),
    ("IFCSHELLBASEDSURFACEMODEL", "IFCCLOSEDSHELL"),
    ("IFCFACEBASEDSURFACEMODEL", "IFCCONNECTEDFACESET"),
])
def test_surface_models_mesh_advanced_faces(model_kind, shell_kind):
    brep, faces = dome()
    shell = brep.add(f"{shell_kind}(({faces[0]}))")  # the curved face alone: nothing to turn
    mesh, model = brep.mesh(None, settings=ostrel.GeometrySettings(tolerance=1e-3), item=f"{model_kind}(({shell}))")
    check_mesh(mesh)
    assert not closed(mesh) and winding_matches_normals(mesh)
    n = mesh.normals
    assert all(n[3 * i + 2] > 0 for i in range(mesh.vertex_count))
    assert bbox(mesh) == (pytest.approx((0, 0, 0)), pytest.approx((1, 1, 1), abs=1e-3))
    assert model.geometry_diagnostics(1) == []


def test_closed_surface_model_of_mixed_faces_is_a_solid():
    # the quarter cylinder's faces, every one turned inside out, as a closed shell
    brep, _ = quarter_cylinder()
    brep.records = [r.replace(",.T.)", ",.X.)").replace(",.F.)", ",.T.)").replace(",.X.)", ",.F.)") if "IFCADVANCEDFACE" in r
                    else r for r in brep.records]
    faces = [r.split("=")[0] for r in brep.records if "IFCADVANCEDFACE" in r]
    shell = brep.add(f"IFCCLOSEDSHELL(({','.join(faces)}))")
    mesh, model = brep.mesh(None, item=f"IFCSHELLBASEDSURFACEMODEL(({shell}))")
    assert closed(mesh) and winding_matches_normals(mesh)
    assert volume(mesh) == pytest.approx(math.pi / 4, rel=1e-4)
    assert model.geometry_diagnostics(1) == []


@pytest.mark.parametrize("nudge", [1e-12, -1e-12, 0.0], ids=["vertex behind the arc", "vertex ahead", "exact"])
@pytest.mark.parametrize("same_sense", [True, False], ids=["curve along the edge", "curve against the edge"])
def test_arc_edge_whose_vertex_lies_a_rounding_step_off_its_start(nudge, same_sense):
    """A half disc of radius 1 bounded by an IfcArcIndex arc and its diameter. The arc's start
    vertex is a rounding step off the curve's first point: when it lies just behind the start,
    the edge still runs the whole arc rather than from its end to its end."""
    brep = Brep()
    top, bottom = (0.0, 1.0, 0.0), (0.0, -1.0, 0.0)
    # counter-clockwise seen from +z: through (-1, 0) from the top to the bottom
    arc_points = [top, (-1.0, 0.0, 0.0), bottom] if same_sense else [bottom, (-1.0, 0.0, 0.0), top]
    coords = ",".join("(" + ",".join(repr(c) for c in q) + ")" for q in arc_points)
    arc = brep.add(f"IFCINDEXEDPOLYCURVE({brep.add(f'IFCCARTESIANPOINTLIST3D(({coords}))')},(IFCARCINDEX((1,2,3))),.F.)")
    curve = brep.add(f"IFCSURFACECURVE({arc},$,.CURVE3D.)")
    start = (nudge, 1.0, 0.0) if same_sense else (0.0, 1.0, 0.0)
    end = (0.0, -1.0, 0.0) if same_sense else (nudge, -1.0, 0.0)
    rim, diameter = brep.edge(start, end, curve, same_sense), brep.edge(end, start)
    face = brep.face(brep.plane((0, 0, 0), (0, 0, 1)), [brep.edge_loop((rim, True), (diameter, True))])
    mesh, model = brep.mesh(None, item=f"IFCSHELLBASEDSURFACEMODEL(({brep.add(f'IFCOPENSHELL(({face}))')}))")
    check_mesh(mesh)
    assert winding_matches_normals(mesh)
    assert area(mesh) == pytest.approx(math.pi / 2, rel=1e-4)
    assert bbox(mesh) == (pytest.approx((-1, -1, 0)), pytest.approx((0, 1, 0)))
    assert model.geometry_diagnostics(1) == []


@pytest.mark.parametrize("trims", [(-90, 90), (270, 450), (-450, -270)])
def test_edge_over_a_trimmed_circle_whose_trims_wrap_round(trims):
    """A half disc right of the y axis: its rim a circle trimmed by parameters that do not lie in
    one turn from zero; the edge's vertices still pick the trimmed half, not the other one."""
    brep = Brep()
    bottom, top = (0.0, -1.0, 0.0), (0.0, 1.0, 0.0)
    circle = brep.add(f"IFCCIRCLE({brep.frame((0, 0, 0))},1.)")
    a, b = (math.radians(t) for t in trims)
    curve = brep.add(f"IFCTRIMMEDCURVE({circle},(IFCPARAMETERVALUE({a!r})),(IFCPARAMETERVALUE({b!r})),.T.,.PARAMETER.)")
    rim, diameter = brep.edge(bottom, top, curve), brep.edge(top, bottom)
    face = brep.face(brep.plane((0, 0, 0), (0, 0, 1)), [brep.edge_loop((rim, True), (diameter, True))])
    mesh, model = brep.mesh(None, item=f"IFCSHELLBASEDSURFACEMODEL(({brep.add(f'IFCOPENSHELL(({face}))')}))")
    check_mesh(mesh)
    assert winding_matches_normals(mesh)
    assert area(mesh) == pytest.approx(math.pi / 2, rel=1e-4)
    assert bbox(mesh) == (pytest.approx((0, -1, 0)), pytest.approx((1, 1, 0)))
    assert model.geometry_diagnostics(1) == []


def test_plain_faces_bounded_by_edge_loops():
    # IfcFace with IfcEdgeLoop bounds lies on the plane of its outer loop
    brep = Brep()
    faces = box_faces(brep, (0, 0, 0), (2, 1, 1), {1: [brep.loop([(0.5, 0.25, 1.0), (0.5, 0.75, 1.0), (1.5, 0.5, 1.0)])]})
    brep.records = [re.sub(r"IFCADVANCEDFACE\((\(.*?\)),#\d+,\.[TF]\.\)", r"IFCFACE(\1)", r) for r in brep.records]
    assert not any("IFCADVANCEDFACE" in r for r in brep.records)
    shell = brep.add(f"IFCCLOSEDSHELL(({','.join(faces)}))")
    mesh, model = brep.mesh(None, item=f"IFCSHELLBASEDSURFACEMODEL(({shell}))")
    check_mesh(mesh)
    assert closed(mesh) is False  # the top's hole is open
    assert area(mesh) == pytest.approx(10 - 0.25)
    assert bbox(mesh) == ((0, 0, 0), (2, 1, 1))
    assert model.geometry_diagnostics(1) == []


def quarter_cone():
    """A quarter of a cone of radius 1 and height 1: its side a rational B-spline surface whose top
    row of control points is the apex (a pole), edges running into the apex, planes round it."""
    brep = Brep()
    o, apex, a, b = (0, 0, 0), (0, 0, 1), (1, 0, 0), (0, 1, 0)
    brep.edge(a, b, brep.quarter_arc(0))
    surface = brep.bspline_surface((1, 2), [[a, (1, 1, 0), b], [apex] * 3], ("(2,2)", "(3,3)"), f"((1.,{W},1.),(1.,{W},1.))")
    # the surface's normal (S_u x S_v) points into the cone: the face is turned
    faces = [brep.face(surface, [brep.loop([a, b, apex])], same_sense=False),
             brep.face(brep.plane(o, (0, 0, 1)), [brep.loop([o, b, a])], same_sense=False),
             brep.face(brep.plane(o, (0, -1, 0)), [brep.loop([o, a, apex])]),
             brep.face(brep.plane(o, (-1, 0, 0)), [brep.loop([o, apex, b])])]
    return brep, brep.shell(faces)


@pytest.mark.parametrize("tolerance", [1e-3, 1e-4])
def test_surface_with_a_pole(tolerance):
    brep, shell = quarter_cone()
    mesh, model = fine_solid(brep, shell, tolerance)
    # the side reaches the apex all round: the whole quarter cone
    assert volume(mesh) == pytest.approx(math.pi / 12, rel=10 * tolerance)
    assert area(mesh) == pytest.approx(math.pi * math.sqrt(2) / 4 + math.pi / 4 + 1, rel=10 * tolerance)
    # the apex row's rounding noise does not count as curvature: a quarter circle's share of segments
    assert mesh.triangle_count < 40 * math.sqrt(1 / tolerance)
    assert model.geometry_diagnostics(1) == []
