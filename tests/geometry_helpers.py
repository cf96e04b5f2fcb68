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


def mesh_of(*records, **kwargs):
    return ostrel.parse(product(*records, **kwargs)).get_geometry(1)


def points(mesh):
    p = mesh.positions
    return [(p[i], p[i + 1], p[i + 2]) for i in range(0, len(p), 3)]


def bbox(mesh):
    pts = points(mesh)
    return tuple(min(c[k] for c in pts) for k in range(3)), tuple(max(c[k] for c in pts) for k in range(3))


def approx_box(mesh, lo, hi, tol=1e-5):
    got_lo, got_hi = bbox(mesh)
    return all(abs(a - b) <= tol for a, b in zip(got_lo + got_hi, tuple(lo) + tuple(hi)))


def triangle_normal(mesh, t):
    pts = points(mesh)
    a, b, c = (pts[mesh.indices[3 * t + k]] for k in range(3))
    u = [b[k] - a[k] for k in range(3)]
    v = [c[k] - a[k] for k in range(3)]
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(x * x for x in n))
    return tuple(x / length for x in n) if length else (0.0, 0.0, 0.0)


def check_mesh(mesh):
    """The contract every mesh handed to Python keeps."""
    p, n, idx = mesh.positions, mesh.normals, mesh.indices
    assert len(p) % 3 == 0 and len(idx) % 3 == 0
    assert len(n) == len(p)
    assert all(0 <= i < len(p) // 3 for i in idx)
    assert all(math.isfinite(x) for x in p)
    for k in range(0, len(n), 3):
        assert abs(math.sqrt(n[k] ** 2 + n[k + 1] ** 2 + n[k + 2] ** 2) - 1.0) < 1e-3


def winding_matches_normals(mesh):
    """Every triangle winds counter-clockwise seen from the side its vertex normals point to."""
    n = mesh.normals
    for t in range(mesh.triangle_count):
        tn = triangle_normal(mesh, t)
        if tn == (0.0, 0.0, 0.0):
            continue
        v = mesh.indices[3 * t]
        if tn[0] * n[3 * v] + tn[1] * n[3 * v + 1] + tn[2] * n[3 * v + 2] <= 0:
            return False
    return True


def outward(mesh):
    """Every face normal points away from the mesh's centre (for convex solids)."""
    pts = points(mesh)
    centre = [sum(c[k] for c in pts) / len(pts) for k in range(3)]
    for t in range(mesh.triangle_count):
        tn = triangle_normal(mesh, t)
        a = pts[mesh.indices[3 * t]]
        if sum(tn[k] * (a[k] - centre[k]) for k in range(3)) < -1e-6:
            return False
    return True
