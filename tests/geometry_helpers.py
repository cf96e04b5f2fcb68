"""Inline models around one representation item, and mesh checks."""
import math

import ostrel
from conftest import step

MM_UNITS = (
    "#900=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
    "#901=IFCUNITASSIGNMENT((#900));",
    "#902=IFCPROJECT('p',$,'P',$,$,$,$,$,#901);",
)
DEG_UNITS = (
    "#903=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);",
    "#904=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.0174532925199433),#903);",
    "#905=IFCCONVERSIONBASEDUNIT(#906,.PLANEANGLEUNIT.,'DEGREE',#904);",
    "#906=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);",
    "#907=IFCUNITASSIGNMENT((#905));",
    "#908=IFCPROJECT('p',$,'P',$,$,$,$,$,#907);",
)
ORIGIN = (
    "#990=IFCCARTESIANPOINT((0.,0.,0.));",
    "#991=IFCDIRECTION((0.,0.,1.));",
    "#992=IFCDIRECTION((1.,0.,0.));",
    "#993=IFCAXIS2PLACEMENT3D(#990,$,$);",
)


def product(*records, items="#100", placement="$", identifier="'Body'"):
    """A proxy element #1 whose one shape representation holds the given items."""
    return step(
        *ORIGIN,
        f"#1=IFCBUILDINGELEMENTPROXY('g',$,'P',$,$,{placement},#2,$,$);",
        "#2=IFCPRODUCTDEFINITIONSHAPE($,$,(#3));",
        f"#3=IFCSHAPEREPRESENTATION($,{identifier},'X',({items}));",
        *records,
    )


def mesh_of(*records, settings=None, **kwargs):
    model = ostrel.parse(product(*records, **kwargs))
    if settings is not None:
        model.geometry_settings = settings
    return model.get_geometry(1)


# Curves drawn so finely that areas and volumes match the exact shapes to about 1e-4.
FINE = ostrel.GeometrySettings(tolerance=1e-5, max_segments=4096)


def points(mesh):
    p = mesh.positions
    return [(p[i], p[i + 1], p[i + 2]) for i in range(0, len(p), 3)]


def bbox(mesh):
    pts = points(mesh)
    return tuple(min(c[k] for c in pts) for k in range(3)), tuple(max(c[k] for c in pts) for k in range(3))


def approx_box(mesh, lo, hi, tol=1e-5):
    got_lo, got_hi = bbox(mesh)
    return all(abs(a - b) <= tol for a, b in zip(got_lo + got_hi, tuple(lo) + tuple(hi)))


def _unit_normal(a, b, c):
    n = _cross(_sub(b, a), _sub(c, a))
    length = math.sqrt(sum(x * x for x in n))
    return tuple(x / length for x in n) if length else (0.0, 0.0, 0.0)


def triangle_normal(mesh, t):
    pts = points(mesh)
    return _unit_normal(*(pts[mesh.indices[3 * t + k]] for k in range(3)))


def check_mesh(mesh):
    """The contract every mesh handed to Python keeps."""
    p, n, idx = mesh.positions, mesh.normals, mesh.indices
    assert len(p) % 3 == 0 and len(idx) % 3 == 0
    assert len(n) == len(p)
    assert all(0 <= i < len(p) // 3 for i in idx)
    assert all(math.isfinite(x) for x in p)
    for k in range(0, len(n), 3):
        assert abs(math.sqrt(n[k] ** 2 + n[k + 1] ** 2 + n[k + 2] ** 2) - 1.0) < 1e-3


def wrong_facing(mesh):
    """Triangles whose winding disagrees with their vertex normals (counter-clockwise seen from the
    side the normals point to)."""
    n, idx = mesh.normals, mesh.indices
    wrong = 0
    for t, tri in enumerate(triangles(mesh)):
        tn = _unit_normal(*tri)
        if tn == (0.0, 0.0, 0.0):
            continue
        v = idx[3 * t]
        if tn[0] * n[3 * v] + tn[1] * n[3 * v + 1] + tn[2] * n[3 * v + 2] <= 0:
            wrong += 1
    return wrong


def winding_matches_normals(mesh):
    return wrong_facing(mesh) == 0


def outward(mesh):
    """Every face normal points away from the mesh's centre (for convex solids)."""
    pts = points(mesh)
    centre = [sum(c[k] for c in pts) / len(pts) for k in range(3)]
    for a, b, c in triangles(mesh):
        tn = _unit_normal(a, b, c)
        if sum(tn[k] * (a[k] - centre[k]) for k in range(3)) < -1e-6:
            return False
    return True


def triangles(mesh):
    pts = points(mesh)
    idx = mesh.indices
    return [(pts[idx[t]], pts[idx[t + 1]], pts[idx[t + 2]]) for t in range(0, len(idx), 3)]


def _cross(u, v):
    return (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def area(mesh):
    return sum(math.sqrt(sum(c * c for c in _cross(_sub(b, a), _sub(c, a)))) / 2 for a, b, c in triangles(mesh))


def volume(mesh):
    """Signed enclosed volume: positive when the triangles face outwards."""
    centre = points(mesh)[0]
    total = 0.0
    for a, b, c in triangles(mesh):
        a, b, c = _sub(a, centre), _sub(b, centre), _sub(c, centre)
        total += sum(x * y for x, y in zip(a, _cross(b, c))) / 6
    return total


def closed(mesh, digits=6):
    """Every edge (by rounded position) is used by two triangles, once in each direction."""
    count = {}
    for tri in triangles(mesh):
        keys = [tuple(round(x, digits) for x in p) for p in tri]
        for k in range(3):
            a, b = keys[k], keys[(k + 1) % 3]
            if a == b:
                continue
            count[(a, b)] = count.get((a, b), 0) + 1
    return all(count.get((b, a), 0) == n for (a, b), n in count.items())



def build(*records, settings=FINE):
    """The mesh of product #1 around item #100 and its diagnostics as (item, item type, reason)."""
    model = ostrel.parse(product(*records))
    model.geometry_settings = settings
    return model.get_geometry(1), [(d.item, d.item_type, d.reason) for d in model.geometry_diagnostics(1)]


def solid_checks(mesh):
    check_mesh(mesh)
    assert closed(mesh) and wrong_facing(mesh) == 0

def station(name, distance, lateral="$", vertical="$"):
    """An IfcAxis2PlacementLinear at a distance along the directrix #101, with its offsets."""
    n = int(name[1:])
    return [f"{name}=IFCAXIS2PLACEMENTLINEAR(#{n + 1},$,$);",
            f"#{n + 1}=IFCPOINTBYDISTANCEEXPRESSION(IFCNONNEGATIVELENGTHMEASURE({distance}),{lateral},{vertical},$,#101);"]


# #101: an alignment running 10 along +x from the origin (one IfcCurveSegment on a line).
STRAIGHT_ALIGNMENT = ["#101=IFCCOMPOSITECURVE((#140),.F.);", "#140=IFCCURVESEGMENT(.CONTINUOUS.,#141,IFCLENGTHMEASURE(0.),"
                      "IFCLENGTHMEASURE(10.),#143);", "#141=IFCAXIS2PLACEMENT2D(#142,$);", "#142=IFCCARTESIANPOINT((0.,0.));",
                      "#143=IFCLINE(#142,#144);", "#144=IFCVECTOR(#145,1.);", "#145=IFCDIRECTION((1.,0.));"]
